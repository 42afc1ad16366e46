#include "platform/desktop/DesktopTool.h"

#include <QProcess>
#include <QStandardPaths>

namespace kestro {

namespace {

constexpr int kToolTimeoutMs = 3000;

}  // namespace

std::optional<std::string> runDesktopTool(const QString& program, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(500);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().toStdString();
}

}  // namespace kestro
