/*
 * Runs a tool synchronously and polls its output in a loop bounded by both size and time, blocking
 * the calling thread meanwhile.
 */
#include "platform/desktop/DesktopTool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace kestro {

namespace {

constexpr int kToolTimeoutMs = 3000;

}  // namespace

std::optional<std::string> runDesktopTool(const QString& program, const QStringList& arguments,
                                          std::string* problem) {
    const auto give = [&](const std::string& why) -> std::optional<std::string> {
        if (problem) *problem = program.toStdString() + " " + why;
        return std::nullopt;
    };
    if (QStandardPaths::findExecutable(program).isEmpty()) return std::nullopt;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    const QDeadlineTimer deadline(kToolTimeoutMs);
    // Read as it comes, so that a tool printing without end is stopped at the cap rather than
    // collected until the deadline.
    QByteArray output;
    while (true) {
        // Drained before the state is checked, so output that arrived during the wait that saw the
        // tool end is still collected.
        output += process.readAllStandardOutput();
        // Exactly 1048576 bytes still pass; one more stops the tool, even if it has already
        // exited.
        if (static_cast<size_t>(output.size()) > kMaxDesktopToolOutput) {
            process.kill();
            process.waitForFinished(500);
            return give("printed more than " + std::to_string(kMaxDesktopToolOutput >> 20) +
                        " MiB");
        }
        if (process.state() == QProcess::NotRunning) break;
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(500);
            return give("did not finish within " + std::to_string(kToolTimeoutMs / 1000) + " s");
        }
        // The wait for output also fails when the tool closes its output but keeps running;
        // waiting for its end then keeps the loop from spinning until the deadline.
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            process.state() != QProcess::NotRunning && !deadline.hasExpired())
            process.waitForFinished(static_cast<int>(deadline.remainingTime()));
    }
    // These cases leave `problem` untouched, so a caller can tell them from the two limits above.
    if (process.error() == QProcess::FailedToStart ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output.toStdString();
}

}  // namespace kestro
