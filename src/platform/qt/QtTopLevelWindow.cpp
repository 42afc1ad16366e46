/*
 * Runs the stored callback once a close has been accepted.
 */
#include "platform/qt/QtTopLevelWindow.h"

#include <QCloseEvent>

namespace kestro {

void QtTopLevelWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && closed_) closed_();
}

}  // namespace kestro
