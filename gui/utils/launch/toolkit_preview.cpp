#include "gui/utils/launch/toolkit_preview.h"

#include "gui/cache/avatars/avatar_storage.h"
#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/fstring.h"
#include "gui/data/my_info.h"
#include "gui/styles/fonts.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/theme_colors.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/utils.h"
#include "gui/utils/small_dialogs.h"
#include "gui/controls/context_menu.h"

#include <QtCore/QCollator>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>

#include <algorithm>

namespace Utils
{
    namespace
    {
        using core::data::format_type;
        using core::data::range_format;
        using Styling::StyleVariable;

        constexpr int maxContacts = 11;

        int dip(int value) { return Utils::scaleValue(value); }

        // Appends pieces of text with their formats, counting the offsets.
        class FormattedBuilder
        {
        public:
            FormattedBuilder& add(const QString& text, format_type type = format_type::none, std::string data = {})
            {
                if (type != format_type::none)
                    formats_.append(range_format{ type, { int32_t(text_.size()), int32_t(text.size()) },
                                                  data.empty() ? std::nullopt : std::optional<std::string>(std::move(data)) });
                text_ += text;
                return *this;
            }
            FormattedBuilder& block(const QString& text, format_type type)
            {
                formats_.append(range_format{ type, { int32_t(text_.size()), int32_t(text.size()) } });
                text_ += text;
                return *this;
            }
            Data::FString result() const { return Data::FString(text_, formats_); }

        private:
            QString text_;
            core::data::format_list formats_;
        };

        // A message as colleagues write them: inline styles, a link, a mention, emoji, a quote,
        // a numbered list and a code block.
        Data::FString sampleMessage(const QString& mentioned)
        {
            FormattedBuilder b;
            b.add(QStringLiteral("Release notes")).add(QStringLiteral(" "));
            b.add(QStringLiteral("are ready"), format_type::bold).add(QStringLiteral(" \U0001F680 Please "));
            b.add(QStringLiteral("review"), format_type::italic).add(QStringLiteral(" the "));
            b.add(QStringLiteral("install.sh"), format_type::inline_code).add(QStringLiteral(" changes before Friday; "));
            b.add(QStringLiteral("the old flags"), format_type::strikethrough).add(QStringLiteral(" are gone. "));
            b.add(QStringLiteral("@[%1]").arg(mentioned), format_type::mention, mentioned.toStdString());
            b.add(QStringLiteral(" knows the proxy part.\n"));
            b.block(QStringLiteral("Keep the changelog short and friendly"), format_type::quote);
            b.add(QStringLiteral("\n"));
            b.block(QStringLiteral("Check the installer\nAsk about the GOST proxy\nTag the build"), format_type::ordered_list);
            b.add(QStringLiteral("\nDetails: "));
            b.add(QStringLiteral("https://tessary.test/notes/42"), format_type::link, "https://tessary.test/notes/42");
            b.add(QStringLiteral(" \U0001F642\U0001F44D"));
            return b.result();
        }

        QStringList listedContacts()
        {
            QStringList ids;
            const QString me = Ui::MyInfo() ? Ui::MyInfo()->aimId() : QString();
            for (const QString& id : Logic::getContactListModel()->contactIds())
            {
                if (id != me && !Logic::getContactListModel()->isChat(id))
                    ids.append(id);
            }
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::sort(ids.begin(), ids.end(), [&collator](const QString& a, const QString& b) {
                return collator.compare(Logic::getFriendlyContainer()->getFriendly(a), Logic::getFriendlyContainer()->getFriendly(b)) < 0;
            });
            if (ids.size() > maxContacts)
                ids.erase(ids.begin() + maxContacts, ids.end());
            return ids;
        }

        Ui::TextRendering::TextUnitPtr caption(const QString& text)
        {
            auto unit = Ui::TextRendering::makeTextUnit(text);
            Ui::TextRendering::TextUnit::InitializeParameters params(Fonts::appFontScaled(13, Fonts::FontWeight::SemiBold),
                                                                     Styling::ThemeColorKey{ StyleVariable::BASE_PRIMARY });
            unit->init(params);
            return unit;
        }
    }

    ToolkitPreview::ToolkitPreview(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("toolkitPreview"));
        contacts_ = listedContacts();
        rebuildTexts();

        // Pictures and names arrive from the core after the page is up.
        connect(Logic::getAvatarStorage(), &Logic::AvatarStorage::avatarChanged, this, [this](const QString& id) {
            if (contacts_.contains(id))
                update();
        });
        connect(Logic::getFriendlyContainer(), &Logic::FriendlyContainer::friendlyChanged, this, [this](const QString& id) {
            if (contacts_.contains(id))
                update();
            rebuildTexts();
        });
        connect(&Styling::getThemesContainer(), &Styling::ThemesContainer::globalThemeChanged, this, [this]() {
            rebuildTexts();
            update();
        });
    }

    void ToolkitPreview::refreshContacts()
    {
        const QStringList contacts = listedContacts();
        if (contacts == contacts_)
            return;
        contacts_ = contacts;
        rebuildTexts();
    }

    void ToolkitPreview::rebuildTexts()
    {
        const QString mentioned = contacts_.value(0);
        Data::MentionMap mentions;
        if (!mentioned.isEmpty())
            mentions.insert(mentioned, Logic::getFriendlyContainer()->getFriendly(mentioned));
        const Data::FString text = sampleMessage(mentioned.isEmpty() ? QStringLiteral("bob@tessary.test") : mentioned);

        Ui::TextRendering::TextUnit::InitializeParameters params(Fonts::appFontScaled(15),
                                                                 Styling::ThemeColorKey{ StyleVariable::TEXT_SOLID });
        params.monospaceFont = Fonts::appFontScaled(14, Fonts::monospaceAppFontFamily());
        params.linkColor = Styling::ThemeColorKey{ StyleVariable::TEXT_PRIMARY };
        params.selectionColor = Styling::ThemeColorKey{ StyleVariable::TEXT_PRIMARY };
        params.blockSpacing = dip(8);
        wide_ = Ui::TextRendering::makeTextUnit(text, mentions, Ui::TextRendering::SHOW_LINKS,
                                                Ui::TextRendering::KEEP_LINE_FEEDS, 0,
                                                Ui::TextRendering::ALL_CODE_MARKUP);
        wide_->init(params);
        narrow_ = Ui::TextRendering::makeTextUnit(text, mentions, Ui::TextRendering::SHOW_LINKS,
                                                  Ui::TextRendering::KEEP_LINE_FEEDS, 0,
                                                  Ui::TextRendering::ALL_CODE_MARKUP);
        narrow_->init(params);
        wideCaption_ = caption(QStringLiteral("A formatted message, wide"));
        narrowCaption_ = caption(QStringLiteral("The same message, narrow"));
        update();
    }

    QRect ToolkitPreview::textColumn() const
    {
        return QRect(0, 0, width() * 64 / 100, height());
    }

    QRect ToolkitPreview::contactColumn() const
    {
        const QRect text = textColumn();
        return QRect(text.right() + 1, 0, width() - text.width(), height());
    }

    QPoint ToolkitPreview::menuPoint() const
    {
        return wide_ ? QPoint(wide_->horOffset() + dip(120), wide_->verOffset() + dip(12)) : rect().center();
    }

    QStringList ToolkitPreview::picturesShown() const
    {
        QStringList shown;
        for (const QString& id : contacts_)
        {
            bool isDefault = true;
            Logic::getAvatarStorage()->getRounded(id, Logic::getFriendlyContainer()->getFriendly(id), dip(40), isDefault);
            if (!isDefault)
                shown.append(id);
        }
        return shown;
    }

    void ToolkitPreview::paintEvent(QPaintEvent*)
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);

        // The chat area's backdrop with two incoming bubbles.
        const QRect textArea = textColumn();
        p.fillRect(textArea, Styling::getColor(StyleVariable::CHAT_ENVIRONMENT));
        const int margin = dip(32);
        const int padding = dip(12);
        const int radius = dip(16);
        const auto bubble = [&](Ui::TextRendering::TextUnit& caption, Ui::TextRendering::TextUnit& unit, int top, int textWidth) {
            caption.getHeight(textWidth);
            caption.setOffsets(margin, top);
            caption.draw(&p);
            top += caption.cachedSize().height() + dip(8);
            const int h = unit.getHeight(textWidth);
            QPainterPath path;
            path.addRoundedRect(QRectF(margin, top, textWidth + 2 * padding, h + 2 * padding), radius, radius);
            p.fillPath(path, Styling::getColor(StyleVariable::CHAT_SECONDARY));
            unit.setOffsets(margin + padding, top + padding);
            unit.draw(&p);
            return top + h + 2 * padding;
        };
        const int wideWidth = std::min(dip(520), textArea.width() - 2 * margin - 2 * padding);
        int bottom = margin;
        if (wide_ && wideCaption_)
            bottom = bubble(*wideCaption_, *wide_, bottom, wideWidth);
        if (narrow_ && narrowCaption_)
            bubble(*narrowCaption_, *narrow_, bottom + dip(24), dip(260));

        // The contacts, as the contact list will show them.
        const QRect list = contactColumn();
        p.fillRect(list, Styling::getColor(StyleVariable::BASE_GLOBALWHITE));
        p.fillRect(QRect(list.left(), 0, dip(1), height()), Styling::getColor(StyleVariable::BASE_BRIGHT));
        const int avatarSize = dip(40);
        const int rowHeight = dip(60);
        int y = margin;
        p.setFont(Fonts::appFontScaled(13, Fonts::FontWeight::SemiBold));
        p.setPen(Styling::getColor(StyleVariable::BASE_PRIMARY));
        p.drawText(QRect(list.left() + dip(20), y, list.width() - dip(40), dip(20)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Contacts"));
        y += dip(28);
        const QFont nameFont = Fonts::appFontScaled(15, Fonts::FontWeight::Medium);
        const QFont idFont = Fonts::appFontScaled(13);
        for (const QString& id : contacts_)
        {
            const QString name = Logic::getFriendlyContainer()->getFriendly(id);
            bool isDefault = true;
            const QPixmap avatar = Logic::getAvatarStorage()->getRounded(id, name, avatarSize, isDefault);
            const int left = list.left() + dip(20);
            p.drawPixmap(QRect(left, y + (rowHeight - avatarSize) / 2, avatarSize, avatarSize), avatar);
            const int textLeft = left + avatarSize + dip(12);
            const int textWidth = list.right() - textLeft - dip(20);
            p.setFont(nameFont);
            p.setPen(Styling::getColor(StyleVariable::TEXT_SOLID));
            p.drawText(QRect(textLeft, y + dip(10), textWidth, dip(20)), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(name, Qt::ElideRight, textWidth));
            p.setFont(idFont);
            p.setPen(Styling::getColor(StyleVariable::BASE_PRIMARY));
            p.drawText(QRect(textLeft, y + dip(31), textWidth, dip(18)), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(id, Qt::ElideRight, textWidth));
            y += rowHeight;
        }
    }
}

namespace Utils
{
    namespace
    {
        QWidget* mainWindow()
        {
            for (QWidget* top : QApplication::topLevelWidgets())
            {
                if (top->objectName() == QLatin1String("MainWindow"))
                    return top;
            }
            return nullptr;
        }

        QJsonObject previewFailure(const QString& why)
        {
            return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), why } };
        }
    }

    QJsonObject runPreviewCommand(const QString& what, std::function<void()>& after)
    {
        QWidget* window = mainWindow();
        auto* pages = window ? window->findChild<QStackedWidget*>(QStringLiteral("mainPages")) : nullptr;
        if (!pages)
            return previewFailure(QStringLiteral("the main window is not up"));
        auto* preview = pages->findChild<ToolkitPreview*>(QStringLiteral("toolkitPreview"));

        if (what == QLatin1String("page"))
        {
            if (!Ui::MyInfo() || Ui::MyInfo()->aimId().isEmpty())
                return previewFailure(QStringLiteral("sign in first"));
            if (!preview)
            {
                preview = new ToolkitPreview(pages);
                pages->addWidget(preview);
            }
            pages->setCurrentWidget(preview);
        }
        if (preview)
            preview->refreshContacts();
        else if (!preview || pages->currentWidget() != preview)
        {
            return previewFailure(QStringLiteral("the preview page is not shown; ask for \"page\" first"));
        }

        if (what == QLatin1String("dialog"))
        {
            after = [window = QPointer<QWidget>(window)]() {
                if (window)
                    Utils::getConfirmation(QStringLiteral("Cancel"), QStringLiteral("Delete"),
                                           QStringLiteral("The draft of the release notes will be deleted for everybody in the chat."),
                                           QStringLiteral("Delete the draft?"), window);
            };
        }
        else if (what == QLatin1String("menu"))
        {
            auto* menu = new Ui::ContextMenu(preview);
            menu->setObjectName(QStringLiteral("previewMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            const std::pair<const char*, const char*> items[] = {
                { ":/context_menu/reply", "Reply" },       { ":/context_menu/copy", "Copy" },
                { ":/context_menu/forward", "Forward" },   { ":/context_menu/edit", "Edit" },
                { ":/context_menu/pin", "Pin" },           { ":/context_menu/favorites", "Add to favorites" },
                { ":/context_menu/link", "Copy link" },    { ":/context_menu/delete", "Delete" },
            };
            for (const auto& [icon, text] : items)
                menu->addActionWithIcon(QString::fromLatin1(icon), QString::fromLatin1(text), QVariant(QString::fromLatin1(text)));
            const QPoint at = preview->mapToGlobal(preview->menuPoint());
            after = [menu = QPointer<Ui::ContextMenu>(menu), at]() {
                if (menu)
                    menu->popup(at);
            };
        }
        else if (what != QLatin1String("page") && what != QLatin1String("state"))
        {
            return previewFailure(QStringLiteral("\"what\" is \"page\", \"state\", \"dialog\" or \"menu\""));
        }
        const QStringList contacts = preview->contacts();
        const bool named = std::all_of(contacts.begin(), contacts.end(),
                                       [](const QString& id) { return Logic::getFriendlyContainer()->getFriendly(id) != id; });
        return { { QStringLiteral("named"), !contacts.isEmpty() && named },
                 { QStringLiteral("contacts"), QJsonArray::fromStringList(contacts) },
                 { QStringLiteral("pictures"), QJsonArray::fromStringList(preview->picturesShown()) } };
    }
}
