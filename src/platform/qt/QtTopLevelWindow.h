#pragma once

#include <QWidget>

#include <functional>

namespace kestro {

// A top-level widget that says when the user has closed it (the close button, or the window
// manager's close), after the close went through.
class QtTopLevelWindow : public QWidget {
    Q_OBJECT
public:
    explicit QtTopLevelWindow(std::function<void()> closed) : closed_(std::move(closed)) {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> closed_;
};

}  // namespace kestro
