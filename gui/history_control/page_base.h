#pragma once

#include <QtCore/QSet>
#include <QtWidgets/QWidget>

namespace Ui
{
    // A page that shows one chat or feed; registers itself with the signal hub while it exists.
    class PageBase : public QWidget
    {
        Q_OBJECT

    public:
        explicit PageBase(const QString& aimId, QWidget* parent = nullptr);
        ~PageBase() override;

        const QString& aimId() const noexcept { return aimId_; }
        // Keeps what the page shows before another view takes over.
        virtual void pageLeave() {}

    private:
        QString aimId_;
    };

    // A chat's history page: what the hub asks of it.
    class HistoryControlPage : public PageBase
    {
        Q_OBJECT

    Q_SIGNALS:
        void scrollRequested(qint64 messageId);

    public:
        explicit HistoryControlPage(const QString& aimId, QWidget* parent = nullptr);

        bool isPageOpen() const noexcept { return pageOpen_; }
        void setPageOpen(bool open) { pageOpen_ = open; }
        // The input panel's state; 4 allows only replies from the context menu.
        int inputPanelState() const noexcept { return inputState_; }
        void setInputPanelState(int state) { inputState_ = state; }
        bool isContextMenuReplyOnly() const noexcept { return inputState_ == 4; }
        void scrollToMessage(qint64 messageId);
        // Whether the message list holds an item sent by the id; the list reports its senders.
        bool hasItemFrom(const QString& senderId) const { return itemSenders_.contains(senderId); }
        void setItemSenders(const QSet<QString>& senders) { itemSenders_ = senders; }

    private:
        QSet<QString> itemSenders_;
        bool pageOpen_ = false;
        int inputState_ = 0;
    };
}
