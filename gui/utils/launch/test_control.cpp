#include "gui/utils/launch/test_control.h"
#include "gui/utils/launch/toolkit_preview.h"

#include "gui/cache/avatars/avatar_storage.h"
#include "gui/core_dispatcher.h"
#include "gui/styles/themes_container.h"
#include "gui/data/dlg_state.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

namespace Utils
{
    namespace
    {
        constexpr char environmentName[] = "TESSARY_TEST_CONTROL";
        // A request line longer than this ends the connection: no command needs more.
        constexpr qsizetype maxLineBytes = 1 << 20;

        // The runtime folder must be a folder of this user that nobody else can enter.
        bool isPrivateFolder(const QString& path, QString* why)
        {
            struct stat info = {};
            if (path.isEmpty() || !QDir::isAbsolutePath(path))
                return (*why = QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path")), false;
            if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                return (*why = QStringLiteral("XDG_RUNTIME_DIR is not a folder")), false;
            if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
                return (*why = QStringLiteral("XDG_RUNTIME_DIR is not private to the user (owner and mode 0700)")), false;
            return true;
        }

        bool peerIsThisUser(QLocalSocket* socket)
        {
            struct ucred credentials = {};
            socklen_t size = sizeof(credentials);
            const auto fd = int(socket->socketDescriptor());
            return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
                && size == sizeof(credentials) && credentials.uid == ::getuid();
        }

        QJsonArray rectJson(const QRect& r)
        {
            return { r.x(), r.y(), r.width(), r.height() };
        }

        QString describe(const QWidget* w)
        {
            return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        }

        // The one widget of that object name, visible ones first; `window` limits the search to the
        // top-level window of that name.
        QWidget* findWidget(const QString& name, const QString& window, QString* error)
        {
            QList<QWidget*> all;
            for (QWidget* top : QApplication::topLevelWidgets())
            {
                if (!window.isEmpty() && top->objectName() != window)
                    continue;
                if (top->objectName() == name)
                    all.append(top);
                all.append(top->findChildren<QWidget*>(name));
            }
            // A window with a parent (a menu, a dialog) is a top-level and a child at once.
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            QList<QWidget*> visible;
            for (QWidget* w : all)
            {
                if (w->isVisible())
                    visible.append(w);
            }
            const QList<QWidget*>& pick = visible.isEmpty() ? all : visible;
            if (pick.size() > 1)
            {
                *error = QStringLiteral("%1 widgets are named \"%2\"; name the window").arg(pick.size()).arg(name);
                return nullptr;
            }
            return pick.isEmpty() ? nullptr : pick.front();
        }

        QWidget* findWindow(const QString& name)
        {
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget* top : tops)
            {
                if (top->isVisible() && (name.isEmpty() ? top == QApplication::activeWindow() : top->objectName() == name))
                    return top;
            }
            if (!name.isEmpty())
                return nullptr;
            for (QWidget* top : tops)
            {
                if (top->isVisible() && top->objectName() == QLatin1String("MainWindow"))
                    return top;
            }
            return nullptr;
        }

        QJsonObject widgetState(QWidget* w)
        {
            QJsonObject state{ { QStringLiteral("found"), true },
                               { QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()) },
                               { QStringLiteral("visible"), w->isVisible() },
                               { QStringLiteral("enabled"), w->isEnabled() },
                               { QStringLiteral("focused"), w->window()->focusWidget() == w },
                               { QStringLiteral("window"), w->window()->objectName() },
                               { QStringLiteral("geometry"), rectJson(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())) } };
            if (auto edit = qobject_cast<QLineEdit*>(w))
            {
                // What a password field holds never leaves the program; its length is enough to test.
                if (edit->echoMode() == QLineEdit::Normal)
                    state.insert(QStringLiteral("text"), edit->text());
                state.insert(QStringLiteral("textLength"), edit->text().size());
                state.insert(QStringLiteral("placeholder"), edit->placeholderText());
            }
            else if (auto label = qobject_cast<QLabel*>(w))
                state.insert(QStringLiteral("text"), label->text());
            else if (auto button = qobject_cast<QAbstractButton*>(w))
            {
                state.insert(QStringLiteral("text"), button->text());
                if (button->isCheckable())
                    state.insert(QStringLiteral("checked"), button->isChecked());
            }
            else if (auto text = qobject_cast<QTextEdit*>(w))
                state.insert(QStringLiteral("text"), text->toPlainText());
            else if (auto plain = qobject_cast<QPlainTextEdit*>(w))
                state.insert(QStringLiteral("text"), plain->toPlainText());
            else if (auto combo = qobject_cast<QComboBox*>(w))
                state.insert(QStringLiteral("text"), combo->currentText());
            else if (auto stack = qobject_cast<QStackedWidget*>(w))
                state.insert(QStringLiteral("current"), stack->currentWidget() ? describe(stack->currentWidget()) : QString());
            else if (auto tabs = qobject_cast<QTabWidget*>(w))
                state.insert(QStringLiteral("current"), tabs->currentWidget() ? describe(tabs->currentWidget()) : QString());
            if (w->isWindow())
                state.insert(QStringLiteral("title"), w->windowTitle());
            return state;
        }

        // Input enters through the window system's queue, as a real device's would: Qt finds the
        // widget under the pointer and the focus widget for keys on its own.
        ulong nextTimestamp()
        {
            // Far enough apart that two clicks never make a double click.
            static ulong timestamp = 1000;
            timestamp += 1000;
            return timestamp;
        }

        void sendClick(QPointer<QWidget> window, QPointF local)
        {
            if (!window || !window->windowHandle())
                return;
            QWindow* handle = window->windowHandle();
            const QPointF global = window->mapToGlobal(local);
            using Sync = QWindowSystemInterface::SynchronousDelivery;
            QWindowSystemInterface::handleMouseEvent<Sync>(handle, nextTimestamp(), local, global, Qt::NoButton, Qt::NoButton,
                                                           QEvent::MouseMove);
            if (!window)
                return;
            QWindowSystemInterface::handleMouseEvent<Sync>(handle, nextTimestamp(), local, global, Qt::LeftButton, Qt::LeftButton,
                                                           QEvent::MouseButtonPress);
            if (!window)
                return;
            QWindowSystemInterface::handleMouseEvent<Sync>(handle, nextTimestamp(), local, global, Qt::NoButton, Qt::LeftButton,
                                                           QEvent::MouseButtonRelease);
        }

        void sendKey(QPointer<QWidget> window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
        {
            if (!window || !window->windowHandle())
                return;
            using Sync = QWindowSystemInterface::SynchronousDelivery;
            QWindowSystemInterface::handleKeyEvent<Sync>(window->windowHandle(), nextTimestamp(), QEvent::KeyPress, key, modifiers, text);
            if (window && window->windowHandle())
                QWindowSystemInterface::handleKeyEvent<Sync>(window->windowHandle(), nextTimestamp(), QEvent::KeyRelease, key, modifiers,
                                                             text);
        }

        // The key of a character as a keyboard would send it; Qt's key codes of printable ASCII are
        // the upper-case characters themselves.
        int keyOf(QChar c)
        {
            const char16_t u = c.toUpper().unicode();
            return u >= 0x20 && u < 0x7f ? int(u) : int(Qt::Key_unknown);
        }
    }

    // The latest dialog state per contact that the GUI heard from the core.
    struct TestControl::Journal
    {
        std::map<QString, QJsonObject> dialogs;
    };

    namespace
    {
        // One test's connection: requests are queued and run one per turn of the event loop, so
        // a request that opens a modal dialog leaves the channel served by the dialog's loop.
        class Connection : public QObject
        {
        public:
            Connection(QLocalSocket* socket, const std::map<QString, QJsonObject>& dialogs)
                : QObject(socket)
                , socket_(socket)
                , dialogs_(dialogs)
            {
                connect(socket, &QLocalSocket::readyRead, this, &Connection::read);
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }

        private:
            using Action = std::function<void()>;

            void read()
            {
                buffer_ += socket_->readAll();
                for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n'))
                {
                    pending_.push_back(buffer_.left(end));
                    buffer_.remove(0, end + 1);
                    QMetaObject::invokeMethod(this, &Connection::runNext, Qt::QueuedConnection);
                }
                if (buffer_.size() > maxLineBytes)
                {
                    qWarning("test control: a request is too long; the connection is closed");
                    socket_->abort();
                }
            }

            void runNext()
            {
                if (pending_.empty())
                    return;
                const QByteArray line = pending_.front();
                pending_.pop_front();

                QJsonParseError parseError;
                const QJsonObject request = QJsonDocument::fromJson(line, &parseError).object();
                QJsonObject reply;
                Action after;
                if (parseError.error != QJsonParseError::NoError)
                    reply = failure(QStringLiteral("not a JSON object"));
                else
                    reply = run(request, after);
                reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
                if (!reply.contains(QStringLiteral("ok")))
                    reply.insert(QStringLiteral("ok"), true);
                socket_->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
                socket_->flush();
                if (after)
                    after();
            }

            // A contact's avatar read through the avatar storage as a widget reads it: the first
            // read gives the default and asks the core.
            static QJsonObject avatar(const QString& contact, int size)
            {
                if (contact.isEmpty() || size <= 0)
                    return failure(QStringLiteral("an avatar needs a contact and a size"));
                bool isDefault = true;
                const QPixmap picture = Logic::getAvatarStorage()->get(contact, contact, size, isDefault);
                return { { QStringLiteral("default"), isDefault }, { QStringLiteral("width"), picture.width() },
                         { QStringLiteral("height"), picture.height() } };
            }

            static QJsonObject failure(const QString& why)
            {
                return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), why } };
            }

            QJsonObject run(const QJsonObject& request, Action& after)
            {
                const QString cmd = request.value(QStringLiteral("cmd")).toString();
                const QString name = request.value(QStringLiteral("name")).toString();
                const QString window = request.value(QStringLiteral("window")).toString();

                if (cmd == QLatin1String("hello"))
                    return { { QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()) } };
                if (cmd == QLatin1String("windows"))
                    return windows();
                if (cmd == QLatin1String("dialogs"))
                {
                    QJsonArray list;
                    for (const auto& [contact, state] : dialogs_)
                        list.append(state);
                    return { { QStringLiteral("dialogs"), list } };
                }
                if (cmd == QLatin1String("scheme"))
                    return scheme(request.value(QStringLiteral("scheme")).toString());
                if (cmd == QLatin1String("quit"))
                {
                    after = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
                    return {};
                }
                if (cmd == QLatin1String("preview"))
                    return runPreviewCommand(request.value(QStringLiteral("what")).toString(), after);
                if (cmd == QLatin1String("grab"))
                    return grab(window, request.value(QStringLiteral("width")).toInt(), request.value(QStringLiteral("height")).toInt());
                if (cmd == QLatin1String("key") && name.isEmpty())
                    return key(findWindow(window), request.value(QStringLiteral("key")).toString(), after);
                if (cmd == QLatin1String("avatar"))
                    return avatar(name, request.value(QStringLiteral("size")).toInt());

                if (cmd != QLatin1String("widget") && cmd != QLatin1String("click") && cmd != QLatin1String("type")
                    && cmd != QLatin1String("key"))
                    return failure(QStringLiteral("unknown command \"%1\"").arg(cmd));
                if (name.isEmpty())
                    return failure(QStringLiteral("no widget name"));
                QString error;
                QWidget* w = findWidget(name, window, &error);
                if (!error.isEmpty())
                    return failure(error);
                if (cmd == QLatin1String("widget"))
                    return w ? widgetState(w) : QJsonObject{ { QStringLiteral("found"), false } };
                if (!w)
                    return failure(QStringLiteral("no widget is named \"%1\"").arg(name));
                if (cmd == QLatin1String("key"))
                    return key(w->window(), request.value(QStringLiteral("key")).toString(), after);
                if (const QString why = reachable(w); !why.isEmpty())
                    return failure(why);
                if (cmd == QLatin1String("click"))
                {
                    after = [top = QPointer<QWidget>(w->window()), at = centreOf(w)] { sendClick(top, at); };
                    return {};
                }
                return type(w, request.value(QStringLiteral("text")).toString(), after);
            }

            static QJsonObject windows()
            {
                QJsonArray list;
                for (QWidget* top : QApplication::topLevelWidgets())
                {
                    if (!top->isVisible())
                        continue;
                    list.append(QJsonObject{ { QStringLiteral("name"), top->objectName() },
                                             { QStringLiteral("class"), QString::fromLatin1(top->metaObject()->className()) },
                                             { QStringLiteral("title"), top->windowTitle() },
                                             { QStringLiteral("active"), top == QApplication::activeWindow() },
                                             { QStringLiteral("geometry"), rectJson(top->geometry()) } });
                }
                return { { QStringLiteral("windows"), list } };
            }

            static QPointF centreOf(QWidget* w)
            {
                return QPointF(w->mapTo(w->window(), w->rect().center()));
            }

            // Why a pointer could not reach the widget, or nothing when it can.
            static QString reachable(QWidget* w)
            {
                if (!w->isVisible())
                    return QStringLiteral("\"%1\" is not visible").arg(describe(w));
                if (!w->isEnabled())
                    return QStringLiteral("\"%1\" is disabled").arg(describe(w));
                QWidget* top = w->window();
                if (!top->windowHandle())
                    return QStringLiteral("\"%1\" has no window").arg(describe(w));
                if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != top && !modal->isAncestorOf(top))
                    return QStringLiteral("the modal window \"%1\" blocks \"%2\"").arg(describe(modal), describe(w));
                QWidget* hit = top->childAt(centreOf(w).toPoint());
                if (!hit)
                    hit = top;
                if (hit != w && !w->isAncestorOf(hit))
                    return QStringLiteral("\"%1\" is covered by \"%2\"").arg(describe(w), describe(hit));
                return {};
            }

            static QJsonObject type(QWidget* w, const QString& text, Action& after)
            {
                QWidget* target = w->focusProxy() ? w->focusProxy() : w;
                const bool focused = w->window()->focusWidget() == target;
                if (!focused && !(target->focusPolicy() & Qt::ClickFocus))
                    return failure(QStringLiteral("\"%1\" does not take the focus by a click").arg(describe(w)));
                after = [top = QPointer<QWidget>(w->window()), at = centreOf(w), focused, text]
                {
                    if (!focused)
                        sendClick(top, at);
                    for (const QChar c : text)
                        sendKey(top, keyOf(c), Qt::NoModifier, QString(c));
                };
                return {};
            }

            static QJsonObject key(QWidget* top, const QString& text, Action& after)
            {
                if (!top || !top->windowHandle())
                    return failure(QStringLiteral("no window for the key"));
                const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
                if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
                    return failure(QStringLiteral("not one key: \"%1\"").arg(text));
                const QKeyCombination combination = sequence[0];
                const int code = combination.key();
                const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
                QString typed;
                if (code == Qt::Key_Return || code == Qt::Key_Enter)
                    typed = QStringLiteral("\r");
                else if (code >= 0x20 && code < 0x7f && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                    typed = QChar(code).toLower();
                after = [window = QPointer<QWidget>(top), code, modifiers, typed] { sendKey(window, code, modifiers, typed); };
                return {};
            }

            // Dialogs and pop-ups that stand over the window are part of what the user sees there:
            // dialogs first, pop-up menus and tooltips above them.
            static void overlayWindowsAbove(QWidget* top, QPixmap& pixmap)
            {
                QList<QWidget*> dialogs;
                QList<QWidget*> popups;
                for (QWidget* other : QApplication::topLevelWidgets())
                {
                    if (other == top || !other->isVisible() || !other->geometry().intersects(top->geometry()))
                        continue;
                    const Qt::WindowType type = other->windowType();
                    if (type == Qt::Popup || type == Qt::ToolTip)
                        popups.append(other);
                    else if (type == Qt::Dialog || type == Qt::Tool || other->parentWidget())
                        dialogs.append(other);
                }
                if (dialogs.isEmpty() && popups.isEmpty())
                    return;
                QPainter painter(&pixmap);
                for (QWidget* w : dialogs + popups)
                    painter.drawPixmap(w->geometry().topLeft() - top->geometry().topLeft(), w->grab());
            }

            static QJsonObject grab(const QString& name, int width, int height)
            {
                QWidget* top = findWindow(name);
                if (!top)
                    return failure(name.isEmpty() ? QStringLiteral("no visible window") : QStringLiteral("no visible window \"%1\"").arg(name));
                if (width > 0 && height > 0 && top->size() != QSize(width, height))
                {
                    if (top->isMaximized() || top->isFullScreen())
                        top->showNormal();
                    top->resize(width, height);
                    // The window system answers the resize in its own time (an X server later than
                    // the offscreen platform); the layouts follow its answer.
                    const QDeadlineTimer deadline(3000);
                    QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::ExcludeUserInputEvents);
                    while (top->size() != QSize(width, height) && !deadline.hasExpired())
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                if (QLayout* layout = top->layout())
                    layout->activate();
                QPixmap pixmap = top->grab();
                overlayWindowsAbove(top, pixmap);
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!pixmap.save(&buffer, "PNG"))
                    return failure(QStringLiteral("the window could not be grabbed"));
                return { { QStringLiteral("window"), describe(top) },
                         { QStringLiteral("width"), pixmap.width() },
                         { QStringLiteral("height"), pixmap.height() },
                         { QStringLiteral("dpr"), pixmap.devicePixelRatio() },
                         { QStringLiteral("png"), QString::fromLatin1(png.toBase64()) } };
            }

            // The scheme as the user chooses it: the scheme mode and the current theme's light or
            // dark variant, both kept by the core for the next start.
            static QJsonObject scheme(const QString& scheme)
            {
                if (scheme != QLatin1String("light") && scheme != QLatin1String("dark"))
                    return failure(QStringLiteral("the scheme is \"light\" or \"dark\""));
                const bool dark = scheme == QLatin1String("dark");
                auto& themes = Styling::getThemesContainer();
                if (!themes.getCurrentTheme())
                    return failure(QStringLiteral("the themes are not loaded yet"));
                const QString id = dark ? themes.getDarkThemeId() : themes.getLightThemeId();
                if (!themes.getTheme(id))
                    return failure(QStringLiteral("there is no theme \"%1\"").arg(id));
                themes.setSchemeMode(dark ? 1 : 0);
                themes.setCurrentTheme(id);
                if (themes.isDarkTheme() != dark)
                    return failure(QStringLiteral("the \"%1\" scheme was not applied").arg(scheme));
                // As when the desktop's scheme changes: themed widgets apply the new colours now,
                // not at their next show.
                Q_EMIT themes.colorSchemeChanged();
                return { { QStringLiteral("theme"), id } };
            }

            QLocalSocket* socket_;
            const std::map<QString, QJsonObject>& dialogs_;
            QByteArray buffer_;
            std::deque<QByteArray> pending_;
        };
    }

    QString TestControl::takeSocketName()
    {
        const QString name = qEnvironmentVariable(environmentName);
        qunsetenv(environmentName);
        return name;
    }

    std::unique_ptr<TestControl> TestControl::start(const QString& socketName)
    {
        if (socketName.isEmpty())
            return nullptr;
        static const QRegularExpression bareName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
        if (!bareName.match(socketName).hasMatch())
        {
            qWarning("test control: %s must be a bare socket name; the channel stays off", environmentName);
            return nullptr;
        }
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QString why;
        if (!isPrivateFolder(folder, &why))
        {
            qWarning("test control: %s; the channel stays off", qUtf8Printable(why));
            return nullptr;
        }
        const QString path = QDir(folder).absoluteFilePath(socketName);
        auto server = new QLocalServer();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(path);
        if (!server->listen(path))
        {
            qWarning("test control: cannot listen on %s: %s", qUtf8Printable(path), qUtf8Printable(server->errorString()));
            delete server;
            return nullptr;
        }
        qWarning("test control: the channel is ON at %s", qUtf8Printable(path));
        // A steady text cursor, so that grabbed windows do not depend on the moment of the grab.
        QApplication::setCursorFlashTime(0);
        return std::unique_ptr<TestControl>(new TestControl(server));
    }

    TestControl::TestControl(QLocalServer* server)
        : server_(server)
        , journal_(std::make_unique<Journal>())
    {
        server_->setParent(this);
        connect(server_, &QLocalServer::newConnection, this, &TestControl::acceptConnections);
        if (auto dispatcher = Ui::GetDispatcher())
        {
            connect(dispatcher, &Ui::core_dispatcher::dlgStates, this, [this](const QList<Data::DlgState>& states)
            {
                for (const Data::DlgState& s : states)
                {
                    QJsonObject entry{ { QStringLiteral("contact"), s.aimid },
                                       { QStringLiteral("unread"), qint64(s.unreadCount) },
                                       { QStringLiteral("lastMsgId"), qint64(s.lastMsgId) },
                                       { QStringLiteral("sender"), s.senderAimId } };
                    if (const auto last = s.getLastMessage())
                        entry.insert(QStringLiteral("text"), last->getText().string());
                    journal_->dialogs[s.aimid] = entry;
                }
            });
        }
    }

    TestControl::~TestControl()
    {
        const QString path = server_->fullServerName();
        server_->close();
        QLocalServer::removeServer(path);
    }

    void TestControl::acceptConnections()
    {
        while (QLocalSocket* socket = server_->nextPendingConnection())
        {
            if (!peerIsThisUser(socket))
            {
                qWarning("test control: a connection of another user is refused");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            new Connection(socket, journal_->dialogs);
        }
    }
}
