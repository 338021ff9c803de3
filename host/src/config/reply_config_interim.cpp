// Stand-in until the configuration file code is merged: only the reply form of the record.
#include "config/config_file.h"

namespace zorvi {

std::string compact_config(const Config& config) {
    nlohmann::ordered_json doc;
    doc["general"]["language"] = config.general.language;
    doc["general"]["launch_at_login"] = config.general.launch_at_login;
    doc["hotkeys"]["capture"] = config.hotkeys.capture;
    doc["capture"]["save_dir"] = config.capture.save_dir;
    doc["capture"]["auto_save"] = config.capture.auto_save;
    doc["capture"]["mode_bar"] = config.capture.mode_bar;
    doc["capture"]["magnifier"] = config.capture.magnifier;
    doc["capture"]["ocr_lang"] = config.capture.ocr_lang;
    return doc.dump();
}

Reply reply_config(const Result<Config>& result) {
    if (!result) {
        return Reply::error(result.error().short_text());
    }
    return Reply::json(compact_config(*result));
}

} // namespace zorvi
