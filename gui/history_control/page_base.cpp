#include "gui/history_control/page_base.h"

#include "gui/utils/inter_connector.h"

namespace Ui
{
    PageBase::PageBase(const QString& aimId, QWidget* parent)
        : QWidget(parent)
        , aimId_(aimId)
    {
        Utils::InterConnector::instance().addPage(this);
    }

    PageBase::~PageBase()
    {
        Utils::InterConnector::instance().removePage(this);
    }

    HistoryControlPage::HistoryControlPage(const QString& aimId, QWidget* parent)
        : PageBase(aimId, parent)
    {
    }

    void HistoryControlPage::scrollToMessage(qint64 messageId)
    {
        // The message list that scrolls belongs to the chat page; until it exists the request is
        // announced so that the view can follow it.
        Q_EMIT scrollRequested(messageId);
    }
}
