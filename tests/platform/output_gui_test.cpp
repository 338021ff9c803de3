// The GTK clipboard, the file chooser panels and the opener against a real X server.
// Run through tests/gui_env.sh.
#include "output/clipboard_copy.h"
#include "output/png.h"
#include "platform/linux/clipboard_gtk.h"
#include "platform/linux/opener_spawn.h"
#include "platform/linux/panels_gtk.h"
#include "platform/linux/shell_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zorvi {
namespace {

// Files the tests write go under the folder named by ZORVI_TEST_TMP when it is set, otherwise
// under /tmp.
std::string scratch() {
    const char* tmp = std::getenv("ZORVI_TEST_TMP");
    return tmp != nullptr ? tmp : "/tmp";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a fixed command line and returns its standard output, serving the main loop meanwhile
// so that our own clipboard owner can answer the command.
std::string output_of(const std::string& command) {
    // The pipe is read on a helper thread because xclip may be asking this very process for the
    // clipboard contents. A blocking read on the main thread would leave that request unanswered
    // and hang both sides.
    std::atomic<bool> done{false};
    std::string out;
    std::thread reader([&] {
        // If popen fails, out stays empty and done is still set, so the wait below still ends.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buf[65536];
            size_t n = 0;
            while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
                out.append(buf, n);
            }
            pclose(pipe);
        }
        done = true;
    });
    while (!done) {
        // Passing FALSE means the call never blocks. The inner loop drains every pending event,
        // then the outer loop sleeps briefly so it does not spin while xclip is still running.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    return out;
}

std::vector<uint8_t> sample_png() {
    // Each pixel appends four bytes, giving 40 × 30 × 4 = 4800 bytes in all. Red is x*6, which is
    // at most 234, and green is y*8, which is at most 232, so neither wraps.
    RgbaImage image{40, 30, {}};
    for (uint32_t y = 0; y < 30; ++y) {
        for (uint32_t x = 0; x < 40; ++x) {
            image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(x * 6),
                                                     static_cast<uint8_t>(y * 8), 90, 255});
        }
    }
    auto png = encode_png(image);
    // A failed encode is reported here and an empty vector is returned, so the callers' byte
    // comparisons fail too instead of crashing.
    EXPECT_TRUE(png.ok());
    return png.ok() ? *png : std::vector<uint8_t>{};
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    // The bytes are copied into a string so they can be compared one for one with xclip's output,
    // including any zero bytes.
    return {bytes.begin(), bytes.end()};
}

TEST(EncodedPng, AnIndependentCheckerSeesFastCompressionAndAFilterChosenPerRow) {
    // Row bands that favour different filters: a horizontal ramp, repeated rows, noise, and a
    // diagonal gradient.
    RgbaImage image{64, 64, {}};
    // The fixed seed makes the noise band the same on every run.
    uint32_t rnd = 7;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            rnd = rnd * 1664525u + 1013904223u;
            uint8_t v = 0;
            if (y < 16) {
                // The value wraps at 256 through the cast. For example, y = 15 and x = 63 give
                // 267, which becomes 11.
                v = static_cast<uint8_t>(x * 4 + y);
            } else if (y < 32) {
                // This value does not depend on y, so all sixteen rows in this band are identical.
                v = static_cast<uint8_t>((x * 37) ^ 0x5A);
            } else if (y < 48) {
                // Only the top byte of the generator state is used for each noise value.
                v = static_cast<uint8_t>(rnd >> 24);
            } else {
                v = static_cast<uint8_t>((x + y) * 3);
            }
            // The green channel mirrors red and blue is fixed, so each band's pattern reaches more
            // than one channel.
            image.pixels.insert(image.pixels.end(), {v, static_cast<uint8_t>(255 - v), 128, 255});
        }
    }
    auto png = encode_png(image);
    ASSERT_TRUE(png.ok());
    const std::string path = scratch() + "/filters.png";
    // The temporary stream is flushed and closed at the end of this statement, before pngcheck
    // reads the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    const std::string report = output_of("pngcheck -vv " + path);
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    EXPECT_NE(report.find("64 x 64 image, 32-bit RGB+alpha, non-interlaced"), std::string::npos)
        << report;
    // The check for "fast compression" requires that the encoder's compression setting show up in
    // pngcheck's report.
    EXPECT_NE(report.find("fast compression"), std::string::npos) << report;
    std::set<std::string> chunks;
    std::set<char> filters;
    std::istringstream lines(report);
    bool in_filters = false;
    for (std::string line; std::getline(lines, line);) {
        // The four characters after "chunk " are the chunk name. Reaching a new chunk line also
        // ends any row-filter list being collected.
        if (auto at = line.find("chunk "); at != std::string::npos) {
            chunks.insert(line.substr(at + 6, 4));
            in_filters = false;
        } else if (line.find("row filters") != std::string::npos) {
            in_filters = true;
        } else if (in_filters) {
            // The lines that follow a "row filters" header list filter numbers. Every digit from 0
            // to 4 on those lines counts as a filter that was used.
            for (char ch : line) {
                if (ch >= '0' && ch <= '4') {
                    filters.insert(ch);
                }
            }
        }
    }
    // Comparing sets rejects any extra or missing chunk type, while several IDAT chunks still
    // count as one.
    EXPECT_EQ(chunks, (std::set<std::string>{"IHDR", "IDAT", "IEND"}));
    // At least three distinct filter types must appear, so a single filter used for every row
    // fails the test.
    EXPECT_GE(filters.size(), 3u) << report;
}

TEST(GtkClipboard, OffersOurPngBytesAndOtherImageTypes) {
    ClipboardGtk clipboard;
    const auto png = sample_png();
    ASSERT_TRUE(copy_png_to_clipboard(clipboard, png).ok());
    // The TARGETS request lists every type the clipboard owner offers.
    const std::string targets = output_of("xclip -selection clipboard -t TARGETS -o");
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << "no text beside the image";
    EXPECT_EQ(output_of("xclip -selection clipboard -t image/png -o"), as_text(png));
    // Another type is made from the pixels: a 40 x 30 BMP.
    const std::string bmp = output_of("xclip -selection clipboard -t image/bmp -o");
    // The stream must be longer than 26 bytes so that the header offsets read below exist.
    ASSERT_GT(bmp.size(), 26u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Offsets 18 and 22 are the low bytes of the little-endian width and height in the BMP info
    // header. For this image, 40 and 30 each fit in that one byte.
    EXPECT_EQ(static_cast<uint8_t>(bmp[18]), 40);
    EXPECT_EQ(static_cast<uint8_t>(bmp[22]), 30);
}

TEST(GtkClipboard, TextReplacesTheImageAndAWorkerThreadCanWrite) {
    ClipboardGtk clipboard;
    ASSERT_TRUE(copy_png_to_clipboard(clipboard, sample_png()).ok());
    // Copying text must withdraw the image types offered before, which the TARGETS check below
    // confirms.
    ASSERT_TRUE(copy_text_to_clipboard(clipboard, "第一行\nsecond line").ok());
    EXPECT_EQ(output_of("xclip -selection clipboard -t UTF8_STRING -o"), "第一行\nsecond line");
    EXPECT_EQ(output_of("xclip -selection clipboard -t TARGETS -o").find("image/png"),
              std::string::npos);

    // From another thread the write is carried out by the main loop, which we serve here.
    const auto png = sample_png();
    std::atomic<bool> done{false};
    // The result starts as an error so that the test fails if the worker never assigns it.
    Result<void> copied = Error("not run");
    std::thread worker([&] {
        copied = copy_png_to_clipboard(clipboard, png);
        done = true;
    });
    while (!done) {
        // Unlike output_of, this loop runs a single iteration per pass, and that is enough for the
        // write queued from the worker to be carried out.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    // The long error text explains any failure.
    ASSERT_TRUE(copied.ok()) << copied.error().long_text();
    EXPECT_EQ(output_of("xclip -selection clipboard -t image/png -o"), as_text(png));
}

// Drives the topmost panel of this process with xdotool from a helper thread while the panel
// runs modally on the main thread.
class PanelDriver {
public:
    // Each step is one xdotool command line ("type" takes the rest of its line as text).
    explicit PanelDriver(std::vector<std::string> steps) {
        // The steps are moved into the thread, so they stay alive for as long as the thread runs.
        m_thread = std::thread([steps = std::move(steps)] {
            // The --sync option waits until this process shows a visible window. tail keeps the
            // last window id listed, which is taken as the open panel.
            const std::string find = "xdotool search --sync --onlyvisible --pid " +
                                     std::to_string(getpid()) + " | tail -n1";
            std::string id;
            if (FILE* p = popen(find.c_str(), "r")) {
                char buf[64] = {};
                if (std::fgets(buf, sizeof buf, p) != nullptr) {
                    id = buf;
                }
                pclose(p);
            }
            // fgets keeps the trailing newline. It is removed here so it does not split the
            // xdotool command lines built from the id.
            while (!id.empty() && (id.back() == '\n')) {
                id.pop_back();
            }
            const std::string focus =
                "xdotool windowactivate --sync " + id + " windowfocus --sync " + id + " sleep 0.3";
            std::system(focus.c_str());
            for (const auto& step : steps) {
                std::system(("xdotool " + step).c_str());
            }
        });
    }
    // Each test keeps the driver in an inner block. Leaving that block joins the thread, so every
    // keystroke has been sent before the result is checked.
    ~PanelDriver() { m_thread.join(); }

private:
    std::thread m_thread;
};

TEST(GtkPanels, SavePanelReturnsTheTypedPathOnReturn) {
    PanelsGtk panels;
    std::optional<std::string> chosen;
    {
        // ctrl+a selects the proposed name so that typing replaces it. The 20 ms delay between
        // keys gives the panel time to take each one.
        PanelDriver driver({"key ctrl+a", "type --delay 20 picked.png", "key Return"});
        chosen = panels.ask_save_path("Zorvi_2026-12-14_13.15.29.png", scratch());
    }
    // The typed name is relative, so it is resolved inside the folder that was passed to the
    // panel.
    EXPECT_EQ(chosen, std::optional<std::string>(scratch() + "/picked.png"));
}

TEST(GtkPanels, SavePanelGivesNothingOnEscape) {
    PanelsGtk panels;
    std::optional<std::string> chosen;
    {
        PanelDriver driver({"key Escape"});
        chosen = panels.ask_save_path("Zorvi_2026-12-14_13.15.29.png", scratch());
    }
    EXPECT_EQ(chosen, std::nullopt);
}

TEST(GtkPanels, SavePanelAsksBeforeReplacingAFile) {
    PanelsGtk panels;
    const std::string taken = scratch() + "/taken.png";
    std::ofstream(taken) << "keep me";
    std::optional<std::string> chosen;
    {
        // Return on a taken name opens the question; Escape there keeps the panel open, and
        // Escape again cancels it.
        PanelDriver driver({"key ctrl+a", "type --delay 20 taken.png", "key Return", "sleep 1",
                            "key Escape", "sleep 0.5", "key Escape"});
        chosen = panels.ask_save_path("Zorvi_2026-12-14_13.15.29.png", scratch());
    }
    EXPECT_EQ(chosen, std::nullopt);
}

TEST(GtkPanels, SavePanelAddsThePngExtensionAndAsksAboutTheFinalName) {
    PanelsGtk panels;
    std::optional<std::string> chosen;
    {
        PanelDriver driver({"key ctrl+a", "type --delay 20 noext", "key Return"});
        chosen = panels.ask_save_path("Zorvi_2026-12-14_13.15.29.png", scratch());
    }
    // A name without an extension gains .png.
    EXPECT_EQ(chosen, std::optional<std::string>(scratch() + "/noext.png"));

    // "shot" becomes the taken "shot.png": the question comes, and Escape twice keeps the file.
    const std::string taken = scratch() + "/shot.png";
    // The temporary stream closes at the end of the statement, so the file exists before the panel
    // opens.
    std::ofstream(taken) << "keep me";
    {
        PanelDriver driver({"key ctrl+a", "type --delay 20 shot", "key Return", "sleep 1",
                            "key Escape", "sleep 0.5", "key Escape"});
        chosen = panels.ask_save_path("Zorvi_2026-12-14_13.15.29.png", scratch());
    }
    EXPECT_EQ(chosen, std::nullopt);
    std::ifstream in(taken);
    // The unchanged contents show that cancelling the question left the file untouched.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");

    // An extension in capitals is the PNG type already.
    {
        PanelDriver driver({"key ctrl+a", "type --delay 20 CAPS.PNG", "key Return"});
        chosen = panels.ask_save_path("Zorvi_2026-12-14_13.15.29.png", scratch());
    }
    EXPECT_EQ(chosen, std::optional<std::string>(scratch() + "/CAPS.PNG"));
}

TEST(GtkPanels, FolderPanelReturnsTheTypedFolderAndNothingOnEscape) {
    PanelsGtk panels;
    const std::string shots = scratch() + "/shots";
    // g_mkdir_with_parents returns 0 even when the folder already exists, so reruns still pass.
    ASSERT_EQ(g_mkdir_with_parents(shots.c_str(), 0755), 0);
    std::optional<std::string> chosen;
    {
        // ctrl+l opens the location entry. The path is typed with a trailing slash, but the
        // expected result has none.
        PanelDriver driver({"key ctrl+l", "type --delay 20 " + shots + "/", "key Return"});
        // The third and fourth arguments become the accept and cancel button labels, as the next
        // test checks. With no window label given, the panel has no parent.
        chosen = panels.pick_folder(scratch(), "选择", "取消", std::nullopt);
    }
    EXPECT_EQ(chosen, std::optional<std::string>(shots));
    {
        PanelDriver driver({"key Escape"});
        chosen = panels.pick_folder(scratch(), "Choose", "Cancel", std::nullopt);
    }
    EXPECT_EQ(chosen, std::nullopt);
}

TEST(GtkPanels, FolderPanelBelongsToTheWindowThatAskedWithButtonsInItsLanguage) {
    // A window of the shell's, tagged with its label, on the right half of the screen.
    GtkWidget* settings = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // g_free releases the copied label when the window is destroyed.
    g_object_set_data_full(G_OBJECT(settings), k_shell_label_key, g_strdup("settings"), g_free);
    gtk_window_set_default_size(GTK_WINDOW(settings), 680, 500);
    gtk_window_move(GTK_WINDOW(settings), 1200, 300);
    gtk_widget_show(settings);

    struct Seen {
        GtkWidget* parent = nullptr;
        bool found = false;
        bool transient = false;
        std::string cancel, accept;
    } seen;
    seen.parent = settings;
    // Looks at the open panel from the loop the panel runs, then cancels it.
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            // This callback runs from the main loop that the modal panel serves, so it can inspect
            // the panel while pick_folder is still blocked.
            auto* s = static_cast<Seen*>(data);
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* it = toplevels; it != nullptr; it = it->next) {
                // Only a mapped file chooser counts. Until one appears, the callback keeps
                // returning G_SOURCE_CONTINUE and checks again every 100 ms.
                if (!GTK_IS_FILE_CHOOSER_DIALOG(it->data) ||
                    !gtk_widget_get_mapped(GTK_WIDGET(it->data))) {
                    continue;
                }
                GtkDialog* dialog = GTK_DIALOG(it->data);
                s->found = true;
                s->transient =
                    gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(s->parent);
                auto label = [&](int response) {
                    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
                    // A missing button, or a widget that is not a button, gives an empty label,
                    // which then fails the comparisons below.
                    return std::string(button != nullptr && GTK_IS_BUTTON(button)
                                           ? gtk_button_get_label(GTK_BUTTON(button))
                                           : "");
                };
                s->cancel = label(GTK_RESPONSE_CANCEL);
                s->accept = label(GTK_RESPONSE_ACCEPT);
                // A cancel response closes the panel, so pick_folder returns nullopt.
                gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
            }
            // Only the list itself is freed; the windows in it are left alone.
            g_list_free(toplevels);
            return s->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &seen);
    PanelsGtk panels;
    EXPECT_EQ(panels.pick_folder(scratch(), "选择", "取消", std::string("settings")), std::nullopt);
    gtk_widget_destroy(settings);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.transient);
    EXPECT_EQ(seen.cancel, "取消");
    EXPECT_EQ(seen.accept, "选择");
}

TEST(SpawnOpener, PassesTheAddressAsOneArgumentWithoutAShellAndDoesNotWait) {
    const std::string record = scratch() + "/args.txt";
    const std::string program = scratch() + "/fake-open";
    {
        std::ofstream script(program);
        // The script records its argument count and then each argument, each followed by '|'. It
        // writes to a .part file and then moves that file into place, so the poll below never
        // reads a half-written record. The final sleep 2 makes any opener that waits for its child
        // take at least two seconds.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record << ".part'\nmv '" << record
               << ".part' '" << record << "'\nsleep 2\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    OpenerSpawn opener(program);
    // The address holds a space, a semicolon, quotes and a $(...) command. A shell would split it
    // or run the touch, which would create the pwned file checked below.
    const std::string address = "https://example.com/a b;$(touch " + scratch() + "/pwned)'\"";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(opener.open(address).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
        << "the opener must not wait for its child";
    // The record is polled for at most 200 × 10 ms = 2 s.
    for (int i = 0; i < 200 && access(record.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // "1|" followed by the whole address shows that the address arrived as exactly one unchanged
    // argument.
    EXPECT_EQ(read_file(record), "1|" + address + "|");
    EXPECT_NE(access((scratch() + "/pwned").c_str(), F_OK), 0);
    // GLib reaps the child itself: it is never our child to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);

    OpenerSpawn missing(scratch() + "/no-such-opener");
    auto failed = missing.open("https://example.com");
    ASSERT_FALSE(failed.ok());
    // The short error text must name the missing program.
    EXPECT_NE(failed.error().short_text().find("no-such-opener"), std::string::npos)
        << failed.error().short_text();
}

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // gtk_init_check runs after gtest has removed its own flags. It returns false when no X
    // display can be opened, and the program then exits with status 1 without running any tests.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no X display: run through tests/gui_env.sh\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
