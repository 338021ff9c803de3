/*
 * Checks how the Content-Security-Policy of served pages is made. inline_scripts finds the bodies
 * of script elements that have no src, and page_security_policy adds their quoted hashes to
 * script-src. served_security_policy runs both over an HTML file's bytes and gives every other
 * file an empty policy. PackedAssets carries policies computed at build time, and the last test
 * checks that they match what served_security_policy derives from the packed bytes.
 */
#include "assets/packed_assets.h"
#include "assets/page_policy.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(PagePolicy, InlineScriptsAreTheBodiesOfScriptsWithoutSrc) {
    struct Row {
        const char* name;
        const char* html;
        // Bodies come back in document order and byte for byte, with leading and trailing newlines
        // kept.
        std::vector<std::string_view> expected;
    };
    const Row rows[] = {
        {"one inline script", "<p>a</p><script>\n  go();\n</script>", {"\n  go();\n"}},
        {"a script file is not inline",
         "<script src=\"i18n.js\"></script><script>x()</script>",
         {"x()"}},
        {"capitals and attributes", "<SCRIPT type=\"module\">m</Script >", {"m"}},
        {"a quoted '>' stays in the tag", "<script data-x=\"a>b\">y</script>", {"y"}},
        {"data-src is not src", "<script data-src=\"a\">z</script>", {"z"}},
        {"bare src attribute", "<script async src>w</script>", {}},
        {"scripts in comments are skipped",
         "<!-- <script>no</script> --><script>yes</script>",
         {"yes"}},
        {"other elements named alike", "<scripts>a</scripts><noscript>b</noscript>", {}},
        {"empty inline script", "<script></script>", {""}},
        {"unclosed script runs to the end", "<script>tail", {"tail"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(inline_scripts(row.html), row.expected);
    }
}

TEST(PagePolicy, PolicyKeepsEverythingOnTheOriginAndAllowsTheHashedScripts) {
    // The quoted tokens go into script-src after 'self', in the given order. Every other directive
    // is fixed text.
    const std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
    EXPECT_EQ(page_security_policy(hashes),
              "default-src 'none'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "font-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; "
              "frame-src 'self'; worker-src 'self' blob:; form-action 'self'; base-uri 'none'; "
              "object-src 'none'");
}

TEST(PagePolicy, AServedPageNamesItsOwnInlineScriptsAndOtherFilesCarryNone) {
    const std::string page = "<script src=\"i18n.js\"></script><script>\n  go();\n</script>"
                             "<p></p><script>x()</script>";
    // Views a string's characters as the byte span that served_security_policy takes.
    const auto bytes = [](const std::string& text) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    // These are the expected hash tokens of the page's two inline bodies, in page order. The body
    // of the script with src is not hashed.
    const std::vector<std::string> hashes = {
        "'sha256-bMJjpehY8EHYTEPyRlK8345NPB2b9eh4N0kqsRPiDq4='",
        "'sha256-D6IGS8VMvCoyaR/l0h9tERrBTATY01CoPS7l6xDv0kI='"};
    EXPECT_EQ(served_security_policy("/overlay.html", bytes(page)), page_security_policy(hashes));
    // An HTML page without inline scripts still gets the full policy, with 'self' alone in
    // script-src.
    EXPECT_EQ(served_security_policy("/tests/pages/plain.html", bytes("<p>no script</p>")),
              page_security_policy({}));
    // Only paths ending in .html get a policy, so text after .html, as in /overlay.html.png, gives
    // none.
    for (const char* path : {"/i18n.js", "/style.css", "/overlay.html.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(served_security_policy(path, bytes(page)), "");
    }
}

TEST(PagePolicy, APackedPageCarriesThePolicyThePackerMadeForIt) {
    const PagePolicy policies[] = {{"/pin.html", "default-src 'none'; script-src 'sha256-pin'"}};
    // Only the fourth member, the page policies, is filled; the other three stay empty.
    const PackedTable table = {{}, {}, {}, policies};
    const PackedAssets assets(table);
    // These bytes hold no script, so the policy expected below can only come from the table.
    const std::vector<uint8_t> bytes = {'<', 'p', '>'};
    EXPECT_EQ(assets.security_policy("/pin.html", bytes),
              "default-src 'none'; script-src 'sha256-pin'");
    // The lookup is by exact path. An unlisted page, a script file and the page name without its
    // leading slash all get the empty string.
    for (const char* path : {"/settings.html", "/i18n.js", "pin.html"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(assets.security_policy(path, bytes), "");
    }
}

// The program's pages are served with the policy of their own inline scripts: the build's
// hashes must be those of the bytes that are served.
TEST(PagePolicy, TheBuildsPoliciesNameTheServedPagesInlineScripts) {
    // A default-constructed PackedAssets holds the build's packed files and their policies.
    const PackedAssets assets;
    for (const char* path : {"/overlay.html", "/pin.html", "/settings.html"}) {
        SCOPED_TRACE(path);
        auto bytes = assets.get(path);
        ASSERT_TRUE(bytes);
        const std::string policy = assets.security_policy(path, *bytes);
        EXPECT_TRUE(policy.starts_with("default-src 'none'; script-src 'self' 'sha256-"));
        EXPECT_EQ(policy, served_security_policy(path, *bytes));
    }
    // A packed script file has no policy entry.
    EXPECT_EQ(assets.security_policy("/i18n.js", *assets.get("/i18n.js")), "");
}

} // namespace
} // namespace zorvi
