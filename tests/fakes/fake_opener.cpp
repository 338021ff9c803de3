/*
 * Records opened addresses, or fails unrecorded while fail_start is set, and counts privacy-pane
 * requests.
 */
#include "fakes/fake_opener.h"

namespace zorvi {

Result<void> FakeOpener::open(const std::string& address) {
    if (fail_start) {
        return Error(*fail_start);
    }
    opened.push_back(address);
    return ok_result();
}

void FakeOpener::open_privacy_pane() {
    ++privacy_panes;
}

} // namespace zorvi
