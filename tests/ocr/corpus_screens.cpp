// The corpus images that look like what people capture: chats with bubbles on both sides,
// settings dialogs, tables, code in light and dark editors, terminal logs, 11-12 px text, JPEG
// copies and a full screen with a sidebar. Each is a small HTML page whose lines do not wrap,
// so that what a reader sees is known line by line.
#include "corpus.h"

#include <string>
#include <utility>
#include <vector>

namespace zorvi::corpus {
namespace {

// Language list handed to the recogniser for most images here, English ones included, so each
// reading runs with Chinese listed first.
const std::vector<std::string> zh_en = {"zh-Hans", "en-US"};
const std::vector<std::string> en = {"en-US"};

// Replaces only <, > and & with their entities so the text shows literally in the page, e.g. "a<b"
// becomes "a&lt;b"; the expected lines keep the raw text.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '<'   ? std::string("&lt;")
               : c == '>' ? std::string("&gt;")
               : c == '&' ? std::string("&amp;")
                          : std::string(1, c);
    }
    return out;
}

// Builds an Image whose runs stay empty; setting html makes the renderer draw the document instead
// of placed runs. The braced list follows the field order of Image up to expected, so html and
// jpeg start at their defaults.
Image page(std::string group, std::string name, std::vector<std::string> languages, int width,
           int height, std::string font, int px, bool dark, std::string html,
           std::vector<std::string> expected) {
    Image image{std::move(group),
                std::move(name),
                std::move(languages),
                width,
                height,
                std::move(font),
                px,
                dark,
                {},
                std::move(expected)};
    image.html = std::move(html);
    return image;
}

// A conversation: `mine` bubbles on the right, the others' on the left, in this order.
Image chat(std::string name, std::vector<std::string> languages, const std::string& font, int px,
           bool dark, const std::vector<std::pair<bool, std::string>>& messages) {
    // white-space:nowrap keeps each bubble on one visual line, which is what lets every message be
    // exactly one expected line.
    std::string html = "<style>.c{padding:16px 18px;width:560px}"
                       ".m{display:flex;margin:10px 0}.m.me{justify-content:flex-end}"
                       ".b{white-space:nowrap;padding:8px 12px;border-radius:14px;"
                       "line-height:1.45}";
    // Each theme pairs its own colours for the others' bubbles and for `mine`; the dark one gives
    // light text on dark bubbles to match the `dark` flag.
    html += dark ? ".b{background:#2b2d31;color:#e3e5e8}.me .b{background:#3b6fd8;color:#fff}"
                 : ".b{background:#f0f1f3;color:#1f2329}.me .b{background:#95ec69;color:#111}";
    html += "</style><div class='c'>";
    std::vector<std::string> expected;
    for (const auto& [mine, text] : messages) {
        html += std::string("<div class='m") + (mine ? " me" : "") + "'><div class='b'>" +
                escaped(text) + "</div></div>";
        expected.push_back(text);
    }
    html += "</div>";
    // Each message takes its line height (line-height 1.45, taken as px*3/2), 16 of bubble padding
    // and 10 of margin, plus 32 for the container's padding. For px 14, 14*3/2 = 21, so 47 per
    // message; five messages give 32 + 235 = 267.
    const int height = 32 + static_cast<int>(messages.size()) * (px * 3 / 2 + 16 + 10);
    return page("chat", std::move(name), std::move(languages), 600, height, font, px, dark, html,
                expected);
}

// A dialog of label and value rows; each row reads as one line.
Image dialog(std::string name, std::vector<std::string> languages, const std::string& font, int px,
             bool dark, const std::string& title,
             const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string html = "<style>.d{margin:14px;padding:14px 20px;width:520px;border-radius:8px;";
    html += dark ? "background:#2b2b2b;color:#e6e6e6}.v{color:#9fc2ff}"
                 : "background:#fafafa;border:1px solid #ddd}.v{color:#333}";
    // The heading is 3 px larger than the rows, and every row has the fixed height px*2+6 that the
    // height below counts on.
    html += "h1{font-size:" + std::to_string(px + 3) +
            "px;margin:0 0 12px}.r{display:flex;height:" + std::to_string(px * 2 + 6) +
            "px;align-items:center;white-space:nowrap}.l{width:200px}</style><div class='d'><h1>" +
            escaped(title) + "</h1>";
    // The title is the first line read; each row then reads as label and value with a tab for the
    // gap between the two columns.
    std::vector<std::string> expected = {title};
    for (const auto& [label, value] : rows) {
        html += "<div class='r'><div class='l'>" + escaped(label) + "</div><div class='v'>" +
                escaped(value) + "</div></div>";
        expected.push_back(label + "\t" + value);
    }
    html += "</div>";
    // Fixed margins and heading plus one fixed-height row each. For px 14 and five rows: 28 + 40 +
    // 28 + 5*34 = 266.
    const int height = 28 + 40 + px * 2 + static_cast<int>(rows.size()) * (px * 2 + 6);
    return page("settings", std::move(name), std::move(languages), 560, height, font, px, dark,
                html, expected);
}

// A table with a header row and rules; each row reads as one line, its cells in order.
Image table(std::string name, std::vector<std::string> languages, const std::string& font, int px,
            const std::vector<std::vector<std::string>>& rows) {
    std::string html = "<style>table{margin:16px;border-collapse:collapse}td,th{padding:6px 18px;"
                       "border-bottom:1px solid #d0d3d6;text-align:left;white-space:nowrap}"
                       "th{background:#f3f4f6;font-weight:600}</style><table>";
    std::vector<std::string> expected;
    // Only the first row is drawn as header cells (th, bold on a grey ground); every row, the
    // header included, becomes one expected line.
    bool header = true;
    for (const auto& row : rows) {
        html += "<tr>";
        std::string line;
        for (const auto& cell : row) {
            html += std::string(header ? "<th>" : "<td>") + escaped(cell) +
                    (header ? "</th>" : "</td>");
            // Cells are joined by tabs with none before the first, e.g.
            // "Name\tSize\tModified\tKind".
            line += (line.empty() ? "" : "\t") + cell;
        }
        html += "</tr>";
        expected.push_back(line);
        header = false;
    }
    html += "</table>";
    // Each row takes px plus 12 of cell padding and 1 of rule. For px 14 and four rows: 32 + 4*27
    // + 8 = 148.
    const int height = 32 + static_cast<int>(rows.size()) * (px + 13) + 8;
    return page("table", std::move(name), std::move(languages), 760, height, font, px, false, html,
                expected);
}

// Lines of monospaced text in a block that keeps their blanks (code, a terminal).
Image block(std::string group, std::string name, std::vector<std::string> languages, int px,
            bool dark, const std::vector<std::string>& lines, int width) {
    // pre keeps every blank, so indentation survives into the image; font:inherit drops pre's own
    // font in favour of the inherited one.
    std::string html = "<style>pre{margin:0;padding:14px 18px;font:inherit;line-height:1.5}";
    // Marked !important so these colours take precedence over other body rules.
    html += dark ? "body{background:#1e1e1e!important;color:#d4d4d4!important}" : "";
    html += "</style><pre>";
    for (const auto& line : lines) {
        html += escaped(line) + "\n";
    }
    html += "</pre>";
    // line-height 1.5 gives px*3/2 per line, rounded down. For code-c-dark (px 13, six lines):
    // 13*3/2 = 19, so 28 + 114 + 6 = 148.
    const int height = 28 + static_cast<int>(lines.size()) * (px * 3 / 2) + 6;
    // The expected lines are the source lines themselves, so their leading blanks are the
    // indentation the score checks.
    return page(std::move(group), std::move(name), std::move(languages), width, height,
                "DejaVu-Sans-Mono", px, dark, html, lines);
}

} // namespace

// Order matters: the JPEG pass below finds its sources by name among the images already appended,
// so every image it copies must come before it.
void add_screens(std::vector<Image>& all) {
    all.push_back(chat("chat-en", zh_en, "DejaVu-Sans", 14, false,
                       {{false, "Are you free for a call at 3 pm?"},
                        {true, "Yes, send me the link when you are ready."},
                        {false, "Here it is: https://meet.example.com/abc-123"},
                        {true, "Thanks! I will join in five minutes."},
                        {false, "Great, see you then."}}));
    all.push_back(chat("chat-zh-dark", zh_en, "Noto-Sans-CJK-SC", 14, true,
                       {{false, "今天的会议改到下午三点了"},
                        {true, "好的，我会准时参加。"},
                        {false, "记得带上 Q3 的报告"},
                        {true, "没问题，报告已经发到你的邮箱"},
                        {false, "收到，谢谢！"}}));
    all.push_back(dialog("settings-en", zh_en, "DejaVu-Sans", 14, false, "Preferences",
                         {{"Language", "English"},
                          {"Capture hot key", "Super+Shift+A"},
                          {"Save folder", "~/Pictures/Screenshots"},
                          {"Save automatically", "Off"},
                          {"Text recognition", "Simplified Chinese"}}));
    all.push_back(dialog("settings-zh-dark", zh_en, "Noto-Sans-CJK-SC", 14, true, "偏好设置",
                         {{"界面语言", "简体中文"},
                          {"截图快捷键", "Super+Shift+A"},
                          {"保存位置", "~/图片/截图"},
                          {"自动保存", "关闭"},
                          {"文字识别语言", "English"}}));
    // Traditional Chinese as people see it in chats, dialogs and tables, one group.
    const std::vector<std::string> zh_hant = {"zh-Hant", "en-US"};
    // The traditional-script font, shared by all four images of this group.
    const std::string tc = "Noto-Sans-CJK-TC";
    std::vector<Image> hant;
    hant.push_back(chat("zh-Hant-chat", zh_hant, tc, 14, false,
                        {{false, "明天的發表會準備得怎麼樣了？"},
                         {true, "簡報已經完成，正在檢查數據。"},
                         {false, "記得把第 3 頁的圖表換成新版"},
                         {true, "好，我晚上寄給你確認。"}}));
    hant.push_back(dialog("zh-Hant-settings", zh_hant, tc, 14, true, "偏好設定",
                          {{"介面語言", "繁體中文"},
                           {"擷取快速鍵", "Super+Shift+A"},
                           {"儲存位置", "~/圖片/螢幕擷取"},
                           {"文字辨識語言", "繁體中文"},
                           {"開機時啟動", "已關閉"}}));
    hant.push_back(dialog("zh-Hant-file-info", zh_hant, tc, 13, false, "檔案資訊",
                          {{"檔案名稱", "會議記錄.docx"},
                           {"檔案大小", "2.4 MB"},
                           {"修改日期", "2024 年 5 月 2 日"},
                           {"擁有者", "陳小明"},
                           {"共用狀態", "僅限連結持有人"}}));
    hant.push_back(table("zh-Hant-table", zh_hant, tc, 14,
                         {{"項目", "負責人", "進度", "截止日期"},
                          {"登入頁面", "張偉", "80%", "6月3日"},
                          {"付款介面", "李娜", "45%", "6月20日"},
                          {"資料匯出", "王強", "100%", "5月28日"}}));
    // The helpers set the groups chat, settings and table; overwriting them puts these four images
    // into the single zh-Hant test group.
    for (auto& image : hant) {
        image.group = "zh-Hant";
        all.push_back(std::move(image));
    }
    all.push_back(table("table-grid", zh_en, "DejaVu-Sans", 14,
                        {{"Name", "Size", "Modified", "Kind"},
                         {"report.pdf", "2.4 MB", "2024-03-12", "Document"},
                         {"photo_0417.jpg", "5.1 MB", "2024-04-17", "Image"},
                         {"notes.txt", "12 KB", "2024-05-02", "Text"},
                         {"build.log", "860 KB", "2024-05-06", "Log"}}));
    all.push_back(table("table-zh", zh_en, "Noto-Sans-CJK-SC", 14,
                        {{"项目", "负责人", "进度", "截止日期"},
                         {"登录页面", "张伟", "80%", "6月3日"},
                         {"支付接口", "李娜", "45%", "6月20日"},
                         {"数据导出", "王强", "100%", "5月28日"}}));
    // One listing drawn twice, in a light and a dark editor, with indentation of 4 to 16 blanks.
    const std::vector<std::string> python = {
        "def read_config(path):",
        "    with open(path) as f:",
        "        for line in f:",
        "            if line.startswith(\"#\"):",
        "                continue",
        "            key, value = line.split(\"=\", 1)",
        "    return {\"path\": path, \"size\": len(path)}",
    };
    all.push_back(block("code", "code-python-light", zh_en, 14, false, python, 620));
    all.push_back(block("code", "code-python-dark", zh_en, 14, true, python, 620));
    all.push_back(
        block("code", "code-c-dark", zh_en, 13, true,
              {"static int clamp(int v, int lo, int hi) {", "    if (v < lo) {",
               "        return lo;", "    }", "    return v > hi ? hi : v; // (0, 0) stays", "}"},
              560));
    // Terminal lines keep the double blank after INFO and WARN, which the block preserves.
    all.push_back(block("log", "log-terminal", zh_en, 13, true,
                        {"2024-05-06 10:31:07 INFO  server started on port 8080",
                         "2024-05-06 10:31:09 WARN  cache miss for key user:1042",
                         "2024-05-06 10:31:12 ERROR connection refused (errno=111)",
                         "2024-05-06 10:31:15 INFO  retry 1/3 after 500 ms",
                         "2024-05-06 10:31:16 INFO  GET /api/items?page=2 200 14ms"},
                        640));
    // Four images: small-11, small-11-dark, small-12 and small-12-dark, each mixing English and
    // Chinese lines.
    for (int px : {11, 12}) {
        for (bool dark : {false, true}) {
            // white-space:pre keeps each listed line on its own row and stops wrapping within the
            // 340 px width.
            std::string html = "<div style='padding:10px 14px;line-height:1.6;white-space:pre'>";
            const std::vector<std::string> lines = {
                "Last modified 3 minutes ago by Alex", "Show hidden files and folders",
                "Storage: 41.2 GB of 128 GB used", "文件已同步到云端", "下载完成，共 12 个文件"};
            for (const auto& l : lines) {
                html += escaped(l) + "\n";
            }
            html += "</div>";
            // Five lines at line-height 1.6: 5*px*8/5 evaluates left to right, so px 11 gives
            // 55*8/5 = 88 and a height of 112; px 12 gives 96 and 120.
            all.push_back(page("small", "small-" + std::to_string(px) + (dark ? "-dark" : ""),
                               zh_en, 340, 24 + 5 * px * 8 / 5, "Noto-Sans-CJK-SC", px, dark, html,
                               lines));
        }
    }
    // JPEG copies of what people paste into chats and tickets.
    for (const auto& name : {"chat-en", "settings-en", "code-python-light", "small-12"}) {
        // Loops over a copy of `all`, since push_back into `all` while iterating it could
        // invalidate the iterators; copies made in one pass are then not scanned again in it.
        for (const auto& image : std::vector<Image>(all)) {
            if (image.name == name) {
                // The copy keeps size, text and expected lines; only group, name and the jpeg flag
                // change, so the renderer reads it from the JPEG.
                Image copy = image;
                copy.group = "jpeg";
                copy.name = std::string(name) + "-jpeg";
                copy.jpeg = true;
                all.push_back(copy);
            }
        }
    }
    // A full screen: a sidebar of entries beside an article; an entry level with an article
    // line is on that line's row.
    {
        const std::vector<std::string> side = {"Inbox", "Starred", "Sent", "Drafts", "Archive"};
        const std::vector<std::string> article = {
            "Release notes for version 2.4",
            "The capture overlay now opens in under a tenth of a second on most machines.",
            "Text recognition reads chats, tables and code with their layout kept.",
            "Pinned images remember their zoom level between sessions.",
            "The settings window lists every hot key with the keys you actually press.",
            "Thanks to everyone who reported problems and tested the previews."};
        std::string html =
            "<style>.s{position:absolute;left:0;top:0;width:220px;height:1080px;"
            "background:#f3f4f6}.i{position:absolute;left:28px;white-space:nowrap}"
            ".a{position:absolute;left:300px;white-space:nowrap}</style><div class='s'>";
        std::vector<std::string> expected;
        for (size_t i = 0; i < side.size(); ++i) {
            html += "<div class='i' style='top:" + std::to_string(80 + 120 * i) + "px'>" +
                    escaped(side[i]) + "</div>";
        }
        html += "</div>";
        for (size_t i = 0; i < article.size(); ++i) {
            // Article lines are absolutely placed, so their rows do not depend on the font sizes
            // below.
            const int top = 80 + 60 * static_cast<int>(i);
            html += "<div class='a' style='top:" + std::to_string(top) +
                    "px;font-size:" + (i == 0 ? "26px;font-weight:600" : "16px") + "'>" +
                    escaped(article[i]) + "</div>";
        }
        // Rows top to bottom: entries at 80, 200, ..., article lines at 80, 140, ..., 380.
        expected = {"Inbox\t" + article[0],
                    article[1],
                    "Starred\t" + article[2],
                    article[3],
                    "Sent\t" + article[4],
                    article[5],
                    "Drafts",
                    "Archive"};
        // Full 1920 x 1080 page, the sidebar drawn to the page's full height.
        all.push_back(page("screen", "screen-sidebar", zh_en, 1920, 1080, "DejaVu-Sans", 16, false,
                           html, expected));
    }
}

} // namespace zorvi::corpus
