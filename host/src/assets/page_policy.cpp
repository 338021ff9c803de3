/*
 * Scans HTML text for inline script elements and builds the Content-Security-Policy that allows
 * exactly those scripts. The scanner skips comments, honours quoted attribute values when finding
 * a tag's end and skips script elements that carry a src attribute. served_security_policy hashes
 * each inline body with script_hash_source and feeds the list to page_security_policy. Only paths
 * ending in ".html" get a policy.
 */
#include "assets/page_policy.h"

#include "base/ascii_case.h"
#include "base/sha256.h"

namespace zorvi {
namespace {

// Needs at <= text.size(), which every caller keeps; otherwise the subtraction would wrap.
bool starts_with_nocase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size()) {
        return false;
    }
    return ascii_equal_nocase(text.substr(at, word.size()), word);
}

// A plain scan of each position; returns npos when `from` is at or past the end.
size_t find_nocase(std::string_view text, size_t from, std::string_view word) {
    for (size_t at = from; at < text.size(); ++at) {
        if (starts_with_nocase(text, at, word)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The end of a start tag that begins at `at`: the '>' outside quoted attribute values.
size_t tag_end(std::string_view html, size_t at) {
    // A '>' inside "..." or '...' does not end the tag; an unclosed quote gives npos.
    char quote = 0;
    for (size_t i = at; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Whether the attributes of a start tag name a src attribute.
bool has_src(std::string_view attributes) {
    char quote = 0;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const char c = attributes[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // "src" counts only at the start of a word and when followed by '=', a space or the end.
        // So `data-src=` and `srcset=` do not match, while `src="a.js"` and a bare `src` do.
        const bool word_start =
            i == 0 || std::isspace(static_cast<unsigned char>(attributes[i - 1]));
        if (word_start && starts_with_nocase(attributes, i, "src")) {
            const size_t after = i + 3;
            if (after == attributes.size() || attributes[after] == '=' ||
                std::isspace(static_cast<unsigned char>(attributes[after]))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    size_t at = 0;
    while (at < html.size()) {
        const size_t lt = html.find('<', at);
        if (lt == std::string_view::npos) {
            break;
        }
        // A comment is skipped whole, so a script tag inside it is not collected; an unclosed
        // comment ends the scan.
        if (html.compare(lt, 4, "<!--") == 0) {
            const size_t close = html.find("-->", lt + 4);
            if (close == std::string_view::npos) {
                break;
            }
            at = close + 3;
            continue;
        }
        // The tag name must end right after "<script": "<scripts" or "<script-x" is passed over
        // one character at a time.
        const size_t name_end = lt + 7;
        if (!starts_with_nocase(html, lt, "<script") || name_end >= html.size() ||
            !(html[name_end] == '>' || html[name_end] == '/' ||
              std::isspace(static_cast<unsigned char>(html[name_end])))) {
            at = lt + 1;
            continue;
        }
        const size_t gt = tag_end(html, name_end);
        if (gt == std::string_view::npos) {
            // A start tag without a closing '>' ends the scan, with no partial body.
            break;
        }
        const size_t body = gt + 1;
        // A script with no closing tag runs to the end of the text.
        size_t close = find_nocase(html, body, "</script");
        if (close == std::string_view::npos) {
            close = html.size();
        }
        // For `<script type="module">a()</script>` the body "a()" is kept; `<script
        // src="x.js"></script>` adds nothing.
        if (!has_src(html.substr(name_end, gt - name_end))) {
            scripts.push_back(html.substr(body, close - body));
        }
        // The scan resumes at the closing tag; its "</" does not match "<script", so it is stepped
        // over.
        at = close;
    }
    return scripts;
}

std::string page_security_policy(std::span<const std::string> inline_script_hashes) {
    // With no hashes the script source is only 'self'; each hash is appended after it, separated
    // by a space.
    std::string scripts = "script-src 'self'";
    for (const auto& hash : inline_script_hashes) {
        scripts += " " + hash;
    }
    return "default-src 'none'; " + scripts +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
           "font-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; "
           "frame-src 'self'; worker-src 'self' blob:; form-action 'self'; base-uri 'none'; "
           "object-src 'none'";
}

std::string served_security_policy(std::string_view path, std::span<const uint8_t> bytes) {
    // The suffix test is case-sensitive: "page.HTML" gets no policy.
    if (!path.ends_with(".html")) {
        return {};
    }
    std::vector<std::string> hashes;
    for (std::string_view script :
         inline_scripts({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        hashes.push_back(script_hash_source(script));
    }
    return page_security_policy(hashes);
}

} // namespace zorvi
