#include "platform/qt/QtConsoleHost.h"

#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QTimer>
#include <utility>

#include "platform/StopSignals.h"
#include "platform/qt/QtPlatform.h"

namespace quillon {

QtConsoleHost::QtConsoleHost(int argc, char* argv[]) : argc_(argc)
{
    // Qt's own event loop wakes up for the 10 ms pacing tick at about half the cost of the
    // GLib loop it would otherwise use.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    // A program has one application object: one made already (a test's) is used as it is.
    if (!QCoreApplication::instance()) application_ = std::make_unique<QCoreApplication>(argc_, argv);
}

QtConsoleHost::~QtConsoleHost()
{
    stopNotifier_.reset();
    if (stopSignals_ >= 0) close(stopSignals_);
}

std::unique_ptr<Platform> QtConsoleHost::NewPlatform(std::vector<std::string> namedPorts)
{
    return std::make_unique<QtPlatform>(nullptr, nullptr, std::move(namedPorts));
}

std::vector<PortDescription> QtConsoleHost::MachinePorts()
{
    return QtPlatform::MachinePorts();
}

void QtConsoleHost::WatchStops()
{
    // Watched from the start of the loop, as the program's work starts there: before it,
    // SIGINT and SIGTERM end the program as they would any other.
    if (stopNotifier_) return;
    stopSignals_ = WatchStopSignals();
    if (stopSignals_ < 0) return;
    stopNotifier_ = std::make_unique<QSocketNotifier>(stopSignals_, QSocketNotifier::Read);
    QObject::connect(stopNotifier_.get(), &QSocketNotifier::activated, stopNotifier_.get(), [this] {
        signalfd_siginfo received{};
        while (read(stopSignals_, &received, sizeof received) > 0) {
            if (StopRequested) StopRequested();
        }
    });
}

int QtConsoleHost::Run()
{
    if (quitBeforeRun_) return *std::exchange(quitBeforeRun_, std::nullopt);
    WatchStops();
    running_ = true;
    const int status = QCoreApplication::exec();
    running_ = false;
    return status;
}

void QtConsoleHost::Quit(int status)
{
    if (running_)
        QCoreApplication::exit(status);
    else
        quitBeforeRun_ = status;
}

void QtConsoleHost::Post(std::function<void()> task)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(task));
}

std::string QtConsoleHost::Sha256(const std::vector<std::uint8_t>& bytes)
{
    const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return QCryptographicHash::hash(view, QCryptographicHash::Sha256).toHex().toStdString();
}

bool QtConsoleHost::OutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

unsigned QtConsoleHost::OutputColumns()
{
    winsize size{};
    if (!OutputIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    // The shell passes the arguments in the locale's encoding (UTF-8 for Qt on Linux); a
    // byte that is no UTF-8 becomes U+FFFD.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    return arguments;
}

std::unique_ptr<ConsoleHost> NewConsoleHost(int argc, char* argv[])
{
    return std::make_unique<QtConsoleHost>(argc, argv);
}

}  // namespace quillon
