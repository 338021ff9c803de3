#pragma once

#include "base/error.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace zorvi {

// What a platform implementation reports when a request fails: a code, and the details its text
// names, in order. The texts are the core's, here beside the seams, so that a platform file only
// says which failure it met.
enum class PlatformFailure {
    NoDisplayConnection,
    NotClipboardOwner,
    HotKeysNeedX11,
    HotKeyRegisteredAlready,
    KeyNotOnKeyboard,
    KeyTakenByAnotherApp,
    GrabRefused,
    HotKeyNotRegistered,
    NoShortcutSession,
    ShortcutNotRegistered,
    NoAutostartFolder,
    ChannelServedAlready,
    LockHeldAlready,
    CannotWriteStatusIcon,
    CannotSaveStatusIcon,
    StatusIconWithoutPixels,
    CannotMakeStatusIconImage,
    CannotCreateMenuEntry,
    MenuEntryOfAnotherTray,
    MenuEntryInAMenuAlready,
    StatusItemShownAlready,
    MenuOfAnotherTray,
    NoWindowLabelled,
    WindowLabelledAlready,
    ShellSetupFailed,
    ReplyBytesNotShared,
    RequestBodyUnread,
    // A file or socket the system refused: its path and the system's own text.
    PathRefused,
    LockFileOfAnotherUser,
    ChannelServedByAnotherUser,
    NoAnswerInTime,
    ChannelNoAnswer,
    LineRecogniserUnreadable,
    DictionaryEmpty,
    CannotStartProgram,
    NoGlobalShortcutsPortal,
    ShortcutNotBound,
    // Stays last: the tests check a text for every code up to it.
    CannotCreateStatusItem,
};

struct PlatformFailureText {
    PlatformFailure failure;
    // Each "{}" is replaced by the next detail.
    std::string_view text;
};

inline constexpr PlatformFailureText k_platform_failure_texts[] = {
    {PlatformFailure::NoDisplayConnection, "no display connection"},
    {PlatformFailure::NotClipboardOwner, "the X server did not make us the clipboard owner"},
    {PlatformFailure::HotKeysNeedX11, "global hot keys need an X11 display"},
    {PlatformFailure::HotKeyRegisteredAlready, "{} is already registered"},
    {PlatformFailure::KeyNotOnKeyboard, "the key {} is not on this keyboard"},
    {PlatformFailure::KeyTakenByAnotherApp, "{} is already taken by another application"},
    {PlatformFailure::GrabRefused, "the X server refused to grab {} (error {})"},
    {PlatformFailure::HotKeyNotRegistered, "{} is not registered"},
    {PlatformFailure::NoShortcutSession, "the desktop made no shortcut session (answer {})"},
    {PlatformFailure::ShortcutNotRegistered, "not registered"},
    {PlatformFailure::NoAutostartFolder,
     "no autostart folder: neither XDG_CONFIG_HOME nor HOME is set"},
    {PlatformFailure::ChannelServedAlready, "the channel is served already"},
    {PlatformFailure::LockHeldAlready, "an instance lock is already held"},
    {PlatformFailure::CannotWriteStatusIcon, "cannot write the status icon {}"},
    {PlatformFailure::CannotSaveStatusIcon, "cannot write the status icon: {}"},
    {PlatformFailure::StatusIconWithoutPixels, "status icon has no valid RGBA pixels"},
    {PlatformFailure::CannotMakeStatusIconImage, "cannot make the status icon image"},
    {PlatformFailure::CannotCreateMenuEntry, "cannot create the menu entry {}"},
    {PlatformFailure::MenuEntryOfAnotherTray,
     "the menu was given an entry this tray did not create"},
    {PlatformFailure::MenuEntryInAMenuAlready, "a menu entry already belongs to a menu"},
    {PlatformFailure::StatusItemShownAlready, "the status item is already shown"},
    {PlatformFailure::MenuOfAnotherTray,
     "the status item was given a menu this tray did not create"},
    {PlatformFailure::NoWindowLabelled, "no window labelled {}"},
    {PlatformFailure::WindowLabelledAlready, "a window labelled {} already exists"},
    {PlatformFailure::ShellSetupFailed, "error while running Zorvi: {}"},
    {PlatformFailure::ReplyBytesNotShared, "reply bytes could not be shared: {}"},
    // A request body's read failed without the system saying why.
    {PlatformFailure::RequestBodyUnread, "read failed"},
    {PlatformFailure::PathRefused, "{}: {}"},
    {PlatformFailure::LockFileOfAnotherUser, "{}: not a file of this user"},
    {PlatformFailure::ChannelServedByAnotherUser, "{} is served by user {}"},
    {PlatformFailure::NoAnswerInTime, "{}: no answer in time"},
    {PlatformFailure::ChannelNoAnswer, "{}: no answer"},
    {PlatformFailure::LineRecogniserUnreadable, "the line recogniser cannot be read"},
    {PlatformFailure::DictionaryEmpty, "the dictionary is empty"},
    {PlatformFailure::CannotStartProgram, "cannot start {}"},
    {PlatformFailure::NoGlobalShortcutsPortal,
     "this desktop lets no program register a global shortcut (it has no GlobalShortcuts "
     "portal); bind the command ZORVI_CAPTURE=1 zorvi to a key in the desktop's own keyboard "
     "settings"},
    {PlatformFailure::ShortcutNotBound, "the desktop did not bind it (answer {})"},
    {PlatformFailure::CannotCreateStatusItem, "cannot create the status item"},
};

// The text of a failure with its details filled in; a placeholder without a detail is left
// empty, and details beyond the placeholders are dropped.
inline std::string platform_failure_text(PlatformFailure failure,
                                         std::initializer_list<std::string_view> details = {}) {
    std::string_view text;
    for (const auto& row : k_platform_failure_texts) {
        if (row.failure == failure) {
            text = row.text;
            break;
        }
    }
    std::string out;
    auto next = details.begin();
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "{}") == 0) {
            if (next != details.end()) {
                out += *next++;
            }
            at += 2;
            continue;
        }
        out += text[at++];
    }
    return out;
}

inline Error platform_error(PlatformFailure failure,
                            std::initializer_list<std::string_view> details = {}) {
    return Error(platform_failure_text(failure, details));
}

} // namespace zorvi
