// The rich text edit with a long formatted text (character formats, links, mentions, emoji, quote
// and list paragraphs): filling it and reading it back as a formatted string, each compared in the
// same run with a plain QTextEdit doing the same work through Qt alone; reports the time ratios.
#include "gui/bench/bench_application.h"
#include "gui/controls/textinput/rich_text_edit.h"

#include <benchmark/benchmark.h>

#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <chrono>

using core::data::format_type;
using core::data::range_format;

namespace
{
    constexpr int paragraphCount = 300;

    QFont textFont()
    {
        QFont f(QStringLiteral("Noto Sans"));
        f.setPixelSize(15);
        return f;
    }

    Data::FString longText()
    {
        QString text;
        core::data::format_list formats;
        for (int i = 0; i < paragraphCount; ++i)
        {
            const int start = int(text.size());
            text += QStringLiteral("the report is ready, please check it ");
            formats.append(range_format{format_type::bold, {start, 3}});
            formats.append(range_format{format_type::italic, {start + 4, 6}});
            if (i % 4 == 0)
            {
                const int at = int(text.size());
                text += QStringLiteral("@[100%1]").arg(i % 10);
                formats.append(range_format{format_type::mention, {at, int(text.size()) - at}, ("@[100" + std::to_string(i % 10) + "]")});
            }
            if (i % 3 == 0)
            {
                const int at = int(text.size());
                text += QStringLiteral(" docs");
                formats.append(range_format{format_type::link, {at + 1, 4}, std::string("https://example.com/docs")});
            }
            text += QStringLiteral(" \U0001F600");
            if (i % 10 < 3)
                formats.append(range_format{i % 20 < 10 ? format_type::quote : format_type::unordered_list, {start, int(text.size()) - start}});
            if (i + 1 < paragraphCount)
                text += u'\n';
        }
        return Data::FString(text, formats);
    }

    // The plain Qt way: the text set at once, then each range merged as a character format.
    void fillPlainEdit(QTextEdit& edit, const Data::FString& t)
    {
        edit.setPlainText(t.string());
        QTextCursor cursor(edit.document());
        for (const auto& r : t.formats())
        {
            cursor.setPosition(r.range.offset);
            cursor.setPosition(r.range.offset + r.range.length, QTextCursor::KeepAnchor);
            QTextCharFormat f;
            if (r.type == format_type::bold)
                f.setFontWeight(QFont::Bold);
            else if (r.type == format_type::italic)
                f.setFontItalic(true);
            else if (r.type == format_type::link || r.type == format_type::mention)
            {
                f.setAnchor(true);
                f.setAnchorHref(QString::fromStdString(r.data.value_or(std::string())));
            }
            cursor.mergeCharFormat(f);
        }
    }

    // Reading the plain edit back: every fragment's text and format, as a formatted string needs.
    int readPlainEdit(const QTextEdit& edit)
    {
        int count = 0;
        for (auto block = edit.document()->begin(); block.isValid(); block = block.next())
        {
            for (auto it = block.begin(); !it.atEnd(); ++it)
            {
                const auto fragment = it.fragment();
                count += int(fragment.text().size()) + (fragment.charFormat().fontItalic() ? 1 : 0);
            }
        }
        return count;
    }

    template <typename F>
    double timed(F f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    Ui::TextEditEx* makeEdit()
    {
        auto edit = new Ui::TextEditEx(nullptr, textFont(), Styling::ThemeColorKey(Styling::StyleVariable::TEXT_SOLID), true, true);
        edit->formatEnabled = true;
        edit->setFixedWidth(420);
        return edit;
    }
}

// "ratio": the edit's setText over the plain QTextEdit fill (the same text and ranges).
static void BM_RichTextEditSetText(benchmark::State& state)
{
    benchApplication();
    const auto text = longText();
    std::unique_ptr<Ui::TextEditEx> edit(makeEdit());
    QTextEdit plain;
    plain.setFixedWidth(420);
    // Once before timing: the emoji table is built on first use, the emoji pictures drawn.
    edit->setText(Data::FStringView(text));
    fillPlainEdit(plain, text);
    double ours = 0;
    double baseline = 0;
    for (auto _ : state)
    {
        ours += timed([&]() { edit->setText(Data::FStringView(text)); });
        baseline += timed([&]() { fillPlainEdit(plain, text); });
    }
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_RichTextEditSetText)->Unit(benchmark::kMillisecond)->Iterations(10);

// "ratio": a formatted string of the whole content over a walk of the plain edit's fragments;
// "cached_ratio": the cached getText that owners call on every change, over the same walk.
static void BM_RichTextEditGetText(benchmark::State& state)
{
    benchApplication();
    const auto text = longText();
    std::unique_ptr<Ui::TextEditEx> edit(makeEdit());
    edit->setText(Data::FStringView(text));
    QTextEdit plain;
    fillPlainEdit(plain, text);
    double ours = 0;
    double cached = 0;
    double baseline = 0;
    for (auto _ : state)
    {
        ours += timed([&]() { benchmark::DoNotOptimize(edit->getText(0, -1)); });
        cached += timed([&]() { benchmark::DoNotOptimize(edit->getText()); });
        baseline += timed([&]() { benchmark::DoNotOptimize(readPlainEdit(plain)); });
    }
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    state.counters["cached_ratio"] = baseline > 0 ? cached / baseline : 0;
}
BENCHMARK(BM_RichTextEditGetText)->Unit(benchmark::kMillisecond)->Iterations(20);
