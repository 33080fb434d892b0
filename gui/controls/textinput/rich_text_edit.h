#pragma once
// The client's rich text input: text with inline emoji images, mention and link anchors,
// character formats and paragraph formats (quote, code block, lists), seen by the rest of the
// client as a formatted string or as source text.

#include "gui/data/fstring.h"
#include "gui/styles/theme_colors.h"

#include <QtCore/QMap>
#include <QtCore/QUrl>
#include <QtGui/QTextBlock>
#include <QtWidgets/QTextBrowser>

#include <functional>
#include <map>
#include <optional>

class QMenu;
class QMimeData;
class QTimer;

namespace Ui
{
    class TextEditEx : public QTextBrowser
    {
        Q_OBJECT

    Q_SIGNALS:
        void focusIn();
        void focusOut(Qt::FocusReason _reason);
        void clicked();
        void emptyTextBackspace();
        void escapePressed();
        void upArrow();
        void downArrow();
        void enter();
        void keyPressed(int);
        void nickInserted(int _atSignPos, const QString& _nick);
        void insertedFromClipboard();
        void insertFiles();
        void updateHeight();

    public Q_SLOTS:
        void editContentChanged();
        void onAnchorClicked(const QUrl& url);
        void onContentsChanged(int _position, int _removed, int _added);
        void onTextChanged();
        void onFormatUserAction(core::data::format_type _type);
        void onSelectionChanged();
        void updatePalette();
        void onThemeChange();

    public:
        TextEditEx(QWidget* parent, const QFont& font, const Styling::ThemeColorKey& textColor, bool input, bool fitToText, bool formatTarget = false);
        ~TextEditEx() override;

        // Content.
        Data::FString getText() const;
        Data::FString getText(int from, int to) const;
        QString getPlainText() const;
        QString getPlainText(int from, int to) const;
        // Replaces the content; the insertion mode is passed on to the text insertion.
        void setText(Data::FStringView text, int mode = 5);
        // Replaces the content by source text: emoji become images, "@[" id "]" mention anchors.
        void setText(const QString& sourceText);
        void clear();
        bool isOnlyWhitespace() const;
        void resetCachedText();

        void setMentions(QMap<QString, QString> mentions);
        const QMap<QString, QString>& getMentions() const { return mentions_; }
        const QMap<QString, QString>& getFiles() const { return files_; }
        // Emoji image name to the emoji's source text.
        const std::map<QString, QString>& getResources() const { return resources_; }

        void setPlaceholderText(const QString& text);
        void setDocumentMargin(int margin);
        void setMaxTextLength(int length) { maxTextLength_ = length; }
        int getMaxTextLength() const { return maxTextLength_; }
        void setEnterKeyPolicy(int policy) { enterKeyPolicy_ = policy; }
        int getEnterKeyPolicy() const { return enterKeyPolicy_; }
        bool isPlaceholderSpaceInserted() const { return placeholderSpaceInserted_; }
        void setPlaceholderSpaceInserted(bool inserted) { placeholderSpaceInserted_ = inserted; }

        // Formatting allowed in this edit; owners set it from the feature switch.
        bool formatEnabled = false;
        // Extra height added to the fitted height.
        int addHeight = 0;
        bool isFormatEnabled() const;
        // Whether the format type may be applied now (selectionOnly: any selection or format will do).
        bool isFormatEnabled(core::data::format_type type, bool selectionOnly) const;
        // Characters inserted right after a mention lose the mention's format.
        void discardMentionFormat(int position, int length);
        // Enables each of the main window's format actions that may be applied now.
        void updateFormatActions();

        // Size.
        void setMaxHeight(int height);
        int getMaxHeight() const { return maxHeight_; }
        int adjustHeight(int width);
        int getDocumentHeight() const;
        QSize getDocumentSize() const;
        int getDocumentWidth() const;
        // Runs a change of the document with one relayout of the widget's height afterwards.
        void changeDocument(const std::function<void()>& change);

        // Enter-key policy: 0 none, 1 Enter makes a new line, 2 Enter sends, 3 both, 4 by the
        // user's setting "key1_to_send_message".
        bool isSendKey(Qt::KeyboardModifiers modifiers) const;
        bool isNewLineKey(Qt::KeyboardModifiers modifiers) const;
        static bool isSendKeyBySetting(Qt::KeyboardModifiers modifiers);
        static bool isNewLineKeyBySetting(Qt::KeyboardModifiers modifiers);

        // A new context menu (the standard one themed, with the Format submenu), or null.
        virtual QMenu* createContextMenu();

        void drawBlockDecorations(QPainter* painter);

    protected:
        void focusInEvent(QFocusEvent* event) override;
        void focusOutEvent(QFocusEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
        void contextMenuEvent(QContextMenuEvent* event) override;
        QMimeData* createMimeDataFromSelection() const override;

    private:
        Data::FString makeFormattedPiece(const QString& text, const QTextCharFormat& format) const;
        // Writes the formatted string into the empty document with the signals blocked, then
        // announces one change of the contents.
        void fillDocument(const Data::FString& text);
        QTextCharFormat baseCharFormat() const;
        QString insertEmojiImage(QTextCursor& cursor, const QString& source, QTextCharFormat format);
        QString friendlyName(const QString& id);
        void clearDocument();
        bool updateFrameMargins();
        void fitAfterSizeChange(const QSizeF& oldSize);

        bool placeholderSpaceInserted_ = false;
        std::map<QString, QString> resources_;
        QMap<QString, QString> mentions_;
        QMap<QString, QString> files_;
        QFont font_;
        Styling::ThemeColorKey textColor_;
        bool input_;
        bool fitToText_;
        int maxTextLength_ = -1;
        double baseDocumentMargin_ = 0;
        mutable Data::FString cachedText_;
        QString placeholder_;
        int maxHeight_;
        int enterKeyPolicy_ = 0;
        bool keepBlockFormatOnEmpty_ = false;
        QList<int> imageOnlyListBlocks_;
        bool formatTarget_;
        bool contextMenuOpen_ = false;
    };
}
