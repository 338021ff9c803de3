/*
 * Checks two answers about a shell operation name. page_may_call says whether a page is granted
 * the operation, and is_builtin_operation says whether the shell itself provides it. The grant
 * list k_page_permissions must stay inside the built-in set, and the program's own command names
 * must fall outside it.
 */
#include "platform/page_permissions.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(PagePermissions, GrantsThePagesOperationsAndRefusesTheRest) {
    struct Row {
        const char* operation;
        bool allowed;
        // Defaults to true, so the granted and refused shell operations need not spell it out.
        // Only the names that are not shell operations set it to false.
        bool builtin = true;
    };
    const Row rows[] = {
        {"event:listen", true},
        {"event:unlisten", true},
        {"window:close", true},
        {"window:focus", true},
        {"window:start_dragging", true},
        // Operations of the shell that no page of ours calls.
        {"window:toggle_maximize", false},
        {"window:title", false},
        {"menu:new", false},
        {"tray:set_icon", false},
        {"global_shortcut:register", false},
        {"global_shortcut:unregister_all", false},
        {"window:set_size", false},
        {"window:destroy", false},
        // Not an operation of the shell at all: left to the commands, which do not know them.
        {"Window:close", false, false},
        {"window:close ", false, false},
        {"window:", false, false},
        {":", false, false},
        {"get_frame:", false, false},
        {"get_frame:monitor", false, false},
        {"window:Close", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        // Both answers are checked for every row, so a name can be built in and still be refused
        // to pages.
        EXPECT_EQ(is_builtin_operation(row.operation), row.builtin);
        EXPECT_EQ(page_may_call(row.operation), row.allowed);
    }
}

TEST(PagePermissions, EveryGrantedOperationIsABuiltInOne) {
    // Ties the grant list to the built-in set: a program command or a misspelled operation placed
    // in k_page_permissions fails here.
    for (std::string_view operation : k_page_permissions) {
        SCOPED_TRACE(operation);
        EXPECT_TRUE(is_builtin_operation(operation));
    }
}

TEST(PagePermissions, TheProgramsCommandsAreNotBuiltInOperations) {
    for (const char* name : {"get_config", "finish_capture", "pin_close", "x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_builtin_operation(name));
    }
}

} // namespace
} // namespace zorvi
