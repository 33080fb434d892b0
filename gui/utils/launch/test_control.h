#pragma once

// The test-control channel: lets a test in another process find the client's widgets by object
// name, drive them with mouse and key events that enter through the window system's input path,
// read their state and grab whole windows. It exists only when the environment names it
// ("TESSARY_TEST_CONTROL", a bare socket name): the socket is made in $XDG_RUNTIME_DIR, which
// must be the user's own 0700 folder, only the user may open it, and every peer's uid is
// checked. A normal run has no such variable and never listens.
//
// Protocol: one JSON object per line each way. A request {"id":N,"cmd":C,...} is answered by
// {"id":N,"ok":true,...} or {"id":N,"ok":false,"error":"..."}; requests run in order on the GUI
// thread. An input command answers once its target is checked (found, visible, enabled, not
// covered) and then delivers its events, so a modal dialog it opens does not hold the channel.
//
//   hello                               {"pid"}
//   windows                             {"windows":[{"name","class","title","visible","active","geometry"}]}
//   widget   name [window]              {"found", and when found "class","visible","enabled","focused",
//                                        "geometry","text","checked","current","title","window"}
//   click    name [window]              a move, press and release at the widget's centre
//   type     name text [window]         clicks the widget unless it has the focus, then one key press
//                                        and release per character
//   key      key [name] [window]        one key sequence ("Return", "Ctrl+A") to the widget's window
//   grab     [window] [width height]    the window, resized first when a size is given:
//                                        {"width","height","dpr","png" (base64)}
//   scheme   scheme ("light"|"dark")    switches the colour scheme as the user does: {"theme"}
//   dialogs                             the latest dialog state per contact the GUI has received:
//                                        {"dialogs":[{"contact","unread","lastMsgId","text","sender"}]}
//   avatar   name size                  the contact's avatar from the avatar storage, as a widget
//                                        reads it (the first read asks the core): {"default","width","height"}
//   quit                                the application quits as when its window closes for good

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QLocalServer;

namespace Utils
{
    class TestControl : public QObject
    {
        Q_OBJECT

    public:
        // Reads the channel's socket name from the environment and removes the variable, so that
        // no program this one starts inherits it. Empty when the channel is not asked for.
        static QString takeSocketName();

        // Listens on the named socket in the runtime folder; nothing when the name is empty or the
        // folder is not private to the user (the reason is logged).
        static std::unique_ptr<TestControl> start(const QString& socketName);

        ~TestControl() override;

    private:
        explicit TestControl(QLocalServer* server);
        void acceptConnections();

        struct Journal;
        QLocalServer* server_;
        std::unique_ptr<Journal> journal_;
    };
}
