// Runs at the start of every document. In a frame whose test page offers a scripted host, it
// gives the frame's page what the window shell would: window.__ZORVI__ and the display id.
(function () {
    'use strict';
    if (window.parent === window || !window.frameElement) {
        return;
    }
    const offer = window.parent.zorviHostFor;
    if (typeof offer !== 'function') {
        return;
    }
    const given = offer(window.frameElement, window);
    window.__ZORVI__ = given.api;
    window.__ZORVI_MONITOR__ = given.monitor;
})();
