// The texts of every page in English and Chinese, reached through window.ZORVI_I18N.
// English is the default; a page hands the configured language to setLang once it knows it.
(function () {
    'use strict';

    const en = {
        // Overlay page
        "ocr.title": "Extract text",
        "close": "Close",
        "copy": "Copy",
        "grip": "Drag toolbar",
        "tool.rect": "Rectangle",
        "tool.ellipse": "Ellipse",
        "tool.arrow": "Arrow",
        "tool.pen": "Pen",
        "tool.highlight": "Highlighter",
        "tool.mosaic": "Mosaic",
        "tool.text": "Text",
        "tool.label": "Label",
        "tool.watermark": "Watermark",
        "tool.pin": "Pin to screen",
        "tool.ocr": "Extract text",
        "tool.undo": "Undo  Ctrl+Z",
        "tool.save": "Download  Ctrl+S",
        "tool.cancel": "Cancel  Esc",
        "tool.done": "Done  Enter",
        "size.S": "Thin",
        "size.M": "Medium",
        "size.L": "Thick",
        "font.S": "Small",
        "font.M": "Medium",
        "font.L": "Large",
        "mosaic.brush": "Brush",
        "mosaic.box": "Area",
        "watermark.placeholder": "Watermark text",
        "watermark.opacity": "Opacity",
        "mode.shot": "Screenshot",
        "mode.scroll": "Scrollshot",
        "mode.record": "Record screen",
        "mode.ocr": "Image to text",
        "notSupported": "{name} is not available yet",
        "mag.coord": "X {x}, Y {y}",
        "mag.copy": "Ctrl+C copy color",
        "mag.toggle": "Shift → {fmt}",
        "copied": "Copied {t}",
        "copyFailed": "Copy failed: {e}",
        "copiedText": "Text copied",
        "ocr.working": "Recognizing…",
        "ocr.none": "No text found",
        "ocr.failed": "Recognition failed: {e}",
        "encodeFailed": "PNG encoding failed",
        "failed.copy": "Copy failed: {e}",
        "failed.save": "Save failed: {e}",
        "failed.pin": "Pin failed: {e}",
        // Pin page
        "pin.tip": "Drag to move · Scroll to zoom · Ctrl+C copy · Double-click or Esc to close",
        "pin.copied": "Copied",
        // Settings page
        "tab.general": "General",
        "tab.hotkeys": "Shortcuts",
        "tab.capture": "Screenshot",
        "tab.about": "About",
        "language": "Language",
        "language.desc": "Applies immediately",
        "launch": "Launch at login",
        "launch.desc": "Start Zorvi in the menu bar after login (listed in System Settings › Login Items)",
        "perm": "Screen Recording permission",
        "perm.desc": "Required for screenshots; without it only the wallpaper is captured",
        "perm.open": "Open System Settings",
        "perm.checking": "Checking…",
        "perm.ok": "Granted",
        "perm.bad": "Not granted",
        "hk.capture": "Screenshot",
        "hk.capture.desc": "Click, then press a combination with Super, Alt or Ctrl; Esc cancels",
        "hk.capture.desktop": "This desktop lets no program take a key for itself: bind the command ZORVI_CAPTURE=1 zorvi to a key in the desktop's own keyboard shortcut settings",
        "hk.scroll": "Scrollshot",
        "hk.record": "Record screen",
        "hk.ocr": "Image to text",
        "notYet": "Not available yet",
        "hk.recording": "Press keys…",
        "hk.badKey": "Unsupported key",
        "hk.needMod": "Needs Super, Alt or Ctrl",
        "hk.changed": "Screenshot shortcut is now {k}",
        "default": "Default",
        "modeBar": "Show mode bar",
        "modeBar.desc": "Screenshot / Scrollshot / Record screen / Image to text",
        "magnifier": "Show magnifier and color picker",
        "magnifier.desc": "Follows the cursor before selecting; Ctrl+C copies the color",
        "ocrLang": "Text recognition language",
        "ocrLang.desc": "English is always recognized",
        "ocrLang.zh-Hans": "Simplified Chinese + English",
        "ocrLang.zh-Hant": "Traditional Chinese + English",
        "ocrLang.en": "English only",
        "ocrLang.ja": "Japanese + English",
        "ocrLang.ko": "Korean + English",
        "saveDir": "Save location",
        "saveDir.desc": "Default folder for downloads and auto-save",
        "saveDir.default": "Default: {p}",
        "choose": "Choose…",
        "autoSave": "Also save a copy when copying",
        "autoSave.desc": "After Enter / Ctrl+C, also write the PNG to the save location",
        "about.tagline": "A free personal screenshot tool for Mac",
        "about.config": "Config file: ",
        "about.reset": "Reset all settings",
        "about.resetDone": "Settings reset to defaults",
        "desktop": "Desktop",
        "settingsTitle": "Zorvi Settings",
    };

    const zh = {
        // Overlay page
        "ocr.title": "提取文字",
        "close": "关闭",
        "copy": "复制",
        "grip": "拖动工具栏",
        "tool.rect": "矩形",
        "tool.ellipse": "椭圆",
        "tool.arrow": "箭头",
        "tool.pen": "画笔",
        "tool.highlight": "高亮",
        "tool.mosaic": "马赛克",
        "tool.text": "文本",
        "tool.label": "标签",
        "tool.watermark": "水印",
        "tool.pin": "固定到屏幕",
        "tool.ocr": "提取文字",
        "tool.undo": "撤销  Ctrl+Z",
        "tool.save": "下载  Ctrl+S",
        "tool.cancel": "取消  Esc",
        "tool.done": "完成  Enter",
        "size.S": "细",
        "size.M": "中",
        "size.L": "粗",
        "font.S": "小",
        "font.M": "中",
        "font.L": "大",
        "mosaic.brush": "画笔马赛克",
        "mosaic.box": "框选马赛克",
        "watermark.placeholder": "输入水印文字",
        "watermark.opacity": "透明度",
        "mode.shot": "截图",
        "mode.scroll": "滚动截图",
        "mode.record": "录屏",
        "mode.ocr": "图片转文字",
        "notSupported": "{name} 暂未支持",
        "mag.coord": "坐标 {x}, {y}",
        "mag.copy": "Ctrl+C 复制颜色",
        "mag.toggle": "Shift 切换 {fmt}",
        "copied": "已复制 {t}",
        "copyFailed": "复制失败：{e}",
        "copiedText": "已复制文字",
        "ocr.working": "识别中…",
        "ocr.none": "没有识别到文字",
        "ocr.failed": "识别失败：{e}",
        "encodeFailed": "编码失败",
        "failed.copy": "复制失败：{e}",
        "failed.save": "保存失败：{e}",
        "failed.pin": "贴图失败：{e}",
        // Pin page
        "pin.tip": "拖动移动 · 滚轮缩放 · Ctrl+C 复制 · 双击或 Esc 关闭",
        "pin.copied": "已复制",
        // Settings page
        "tab.general": "通用",
        "tab.hotkeys": "快捷键",
        "tab.capture": "截图",
        "tab.about": "关于",
        "language": "语言",
        "language.desc": "立即生效",
        "launch": "开机自动启动",
        "launch.desc": "登录后自动在菜单栏运行 Zorvi（可在 系统设置 › 登录项 里查看）",
        "perm": "屏幕录制权限",
        "perm.desc": "截图需要此权限；没有的话只能截到壁纸",
        "perm.open": "打开系统设置",
        "perm.checking": "检查中…",
        "perm.ok": "已授权",
        "perm.bad": "未授权",
        "hk.capture": "截图",
        "hk.capture.desc": "点击后按下组合键录入，需包含 Super、Alt 或 Ctrl；Esc 取消",
        "hk.capture.desktop": "这个桌面不让程序自己注册快捷键：请在桌面自带的键盘快捷键设置里把命令 ZORVI_CAPTURE=1 zorvi 绑定到一个按键",
        "hk.scroll": "滚动截图",
        "hk.record": "录屏",
        "hk.ocr": "图片转文字",
        "notYet": "暂未支持",
        "hk.recording": "按下组合键…",
        "hk.badKey": "不支持这个键",
        "hk.needMod": "需包含 Super Alt 或 Ctrl",
        "hk.changed": "截图快捷键已改为 {k}",
        "default": "默认",
        "modeBar": "显示顶部模式栏",
        "modeBar.desc": "截图 / 滚动截图 / 录屏 / 图片转文字",
        "magnifier": "显示放大镜与取色",
        "magnifier.desc": "框选前跟随光标显示坐标与颜色，Ctrl+C 复制颜色",
        "ocrLang": "提取文字语言",
        "ocrLang.desc": "英文始终识别",
        "ocrLang.zh-Hans": "简体中文 + 英文",
        "ocrLang.zh-Hant": "繁体中文 + 英文",
        "ocrLang.en": "仅英文",
        "ocrLang.ja": "日文 + 英文",
        "ocrLang.ko": "韩文 + 英文",
        "saveDir": "保存位置",
        "saveDir.desc": "下载对话框的默认文件夹，也是自动保存的位置",
        "saveDir.default": "默认：{p}",
        "choose": "选择…",
        "autoSave": "复制时同时保存一份",
        "autoSave.desc": "按 Enter / Ctrl+C 完成后，除复制到剪贴板外也把 PNG 存到保存位置",
        "about.tagline": "免费的个人 Mac 截图工具",
        "about.config": "配置文件：",
        "about.reset": "恢复全部默认设置",
        "about.resetDone": "已恢复默认设置",
        "desktop": "桌面",
        "settingsTitle": "Zorvi 设置",
    };

    const dictionaries = { en: en, zh: zh };
    let current = 'en';

    function has(dictionary, key) {
        return Object.prototype.hasOwnProperty.call(dictionary, key);
    }

    // The text of a key in the current language, else in English, else the key itself. Each
    // parameter in turn replaces every "{name}" as plain text, so a value holding a placeholder
    // is filled by a later parameter of that name.
    function t(key, params) {
        let text;
        if (has(dictionaries[current], key)) {
            text = dictionaries[current][key];
        } else if (has(en, key)) {
            text = en[key];
        } else {
            text = String(key);
        }
        if (params) {
            for (const [name, value] of Object.entries(params)) {
                text = text.split('{' + name + '}').join(String(value));
            }
        }
        return text;
    }

    // Only the exact value "zh" selects Chinese; "zh-CN", "ZH", "" or nothing give English,
    // the same rule the host applies to its own texts.
    function setLang(value) {
        current = value === 'zh' ? 'zh' : 'en';
        document.documentElement.lang = current === 'zh' ? 'zh-CN' : 'en';
    }

    const LANGS = Object.freeze([
        Object.freeze(['en', 'English']),
        Object.freeze(['zh', '简体中文']),
    ]);

    window.ZORVI_I18N = Object.freeze({
        t: t,
        setLang: setLang,
        get lang() {
            return current;
        },
        LANGS: LANGS,
    });
})();
