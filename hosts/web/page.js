// The browser's side of the web host (WebPage.h): the page's address, the data folder on
// IndexedDB, the first tap, the motion events, visibility, the screen wake lock, and the
// state object window.qorState that tests and measurements read.
mergeInto(LibraryManager.library, {
  $QorPage: {
    dataState: 0,       // 0 filling, 1 ready, -1 failed
    dataFolder: '',
    syncing: false,
    syncAgain: false,
    tapped: false,
    motion: 0,          // 0 not settled, 1 granted, -1 refused or no sensor
    motionEvents: [],   // [x, y, z, interval, timeStamp] ...
    ignoreMotion: false,
    wantAwake: false,
    wakeLock: null,
    log: [],
    started: false,
    box: null,          // the hidden text box that brings up a phone's keyboard
    typing: [],         // 'v' + contents, or 'k' + key name

    state: function() {
      if (!window.qorState) window.qorState = {ready: false, screen: '', firstFrameMs: 0, frameMs: 0, log: []};
      return window.qorState;
    },
    persist: function() {
      if (QorPage.dataState !== 1) return;
      if (QorPage.syncing) { QorPage.syncAgain = true; return; }
      QorPage.syncing = true;
      FS.syncfs(false, function(err) {
        QorPage.syncing = false;
        if (err) console.warn('Qorvana: the data folder could not be kept in IndexedDB', err);
        if (QorPage.syncAgain) { QorPage.syncAgain = false; QorPage.persist(); }
      });
    },
    takeWakeLock: function() {
      if (!QorPage.wantAwake || QorPage.wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
      QorPage.wakeLock = 'pending';
      navigator.wakeLock.request('screen').then(function(lock) {
        if (!QorPage.wantAwake) { lock.release(); QorPage.wakeLock = null; return; }
        QorPage.wakeLock = lock;
        // The browser lets it go when the page is hidden; it is taken again when shown.
        lock.addEventListener('release', function() { if (QorPage.wakeLock === lock) QorPage.wakeLock = null; });
      }, function() { QorPage.wakeLock = null; });
    },
    keyboardBox: function() {
      if (QorPage.box) return QorPage.box;
      var box = document.createElement('input');
      box.type = 'text';
      box.autocomplete = 'off';
      box.setAttribute('autocapitalize', 'off');
      box.setAttribute('aria-hidden', 'true');
      // Out of sight but focusable; 16px keeps a phone from zooming into it.
      box.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;opacity:0;border:0;padding:0;font-size:16px;';
      box.addEventListener('input', function() { QorPage.typing.push('v' + box.value); });
      // The box's keys are the field's alone: they do not reach SDL's handlers on the window.
      var keys = {Enter: 'Return', Escape: 'Escape'};
      box.addEventListener('keydown', function(e) {
        e.stopPropagation();
        if (keys[e.key]) { QorPage.typing.push('k' + keys[e.key]); e.preventDefault(); }
        else if (e.key === 'Backspace' && box.value === '') QorPage.typing.push('kBackspace');
        else if (/^Arrow|^Home$|^End$|^Delete$/.test(e.key)) e.preventDefault();  // the caret stays at the end
      });
      box.addEventListener('keyup', function(e) { e.stopPropagation(); });
      box.addEventListener('keypress', function(e) { e.stopPropagation(); });
      document.body.appendChild(box);
      QorPage.box = box;
      return box;
    },
    firstTap: function() {
      if (QorPage.tapped) return;
      QorPage.tapped = true;
      // iOS asks for the motion sensor only from inside a gesture.
      if (typeof DeviceMotionEvent !== 'undefined' && typeof DeviceMotionEvent.requestPermission === 'function') {
        DeviceMotionEvent.requestPermission().then(function(answer) {
          QorPage.motion = answer === 'granted' ? 1 : -1;
        }, function() { QorPage.motion = -1; });
      }
      // Sound may start only after a gesture; SDL's audio context, if it is open, resumes.
      var sdl = Module['SDL2'];
      if (sdl && sdl.audioContext && sdl.audioContext.state === 'suspended') sdl.audioContext.resume();
    },
    start: function() {
      if (QorPage.started) return;
      QorPage.started = true;
      QorPage.state();
      ['pointerdown', 'touchend', 'mousedown', 'keydown'].forEach(function(type) {
        window.addEventListener(type, QorPage.firstTap, true);
      });
      if (typeof DeviceMotionEvent === 'undefined') {
        QorPage.motion = -1;
      } else {
        // Without a permission call (Android, desktops) the events simply come, or never do.
        if (typeof DeviceMotionEvent.requestPermission !== 'function') QorPage.motion = 1;
        window.addEventListener('devicemotion', function(e) {
          if (QorPage.ignoreMotion) return;
          var a = e.accelerationIncludingGravity;
          var q = QorPage.motionEvents;
          if (q.length > 4000) q.splice(0, q.length - 2000);  // a page not drawing keeps the newest
          q.push([a && a.x != null ? a.x : NaN, a && a.y != null ? a.y : NaN, a && a.z != null ? a.z : NaN,
                  e.interval != null ? e.interval : 0, e.timeStamp]);
        });
      }
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') QorPage.persist();
        else QorPage.takeWakeLock();
      });
      window.addEventListener('pagehide', function() { QorPage.persist(); });
    },
  },

  qor_page_search__deps: ['$QorPage'],
  qor_page_search: function(buffer, size) {
    QorPage.start();
    var s = location.search || '';
    stringToUTF8(s, buffer, size);
    return lengthBytesUTF8(s);
  },
  qor_page_origin: function(buffer, size) {
    var s = location.origin || '';
    stringToUTF8(s, buffer, size);
    return lengthBytesUTF8(s);
  },
  qor_page_mount_data__deps: ['$QorPage', '$FS', '$IDBFS'],
  qor_page_mount_data: function(folder) {
    var path = UTF8ToString(folder);
    QorPage.dataFolder = path;
    try {
      FS.mkdirTree(path);
      FS.mount(IDBFS, {}, path);
    } catch (e) {
      console.warn('Qorvana: no IndexedDB for the data folder', e);
      QorPage.dataState = -1;
      return;
    }
    FS.syncfs(true, function(err) {
      if (err) console.warn('Qorvana: the saved data could not be read from IndexedDB', err);
      QorPage.dataState = err ? -1 : 1;
    });
  },
  qor_page_data_state__deps: ['$QorPage'],
  qor_page_data_state: function() { return QorPage.dataState; },
  qor_page_persist__deps: ['$QorPage'],
  qor_page_persist: function() { QorPage.persist(); },
  qor_page_tapped__deps: ['$QorPage'],
  qor_page_tapped: function() { return QorPage.tapped ? 1 : 0; },
  qor_page_motion_permission__deps: ['$QorPage'],
  qor_page_motion_permission: function() { return QorPage.motion; },
  qor_page_take_motion__deps: ['$QorPage'],
  qor_page_take_motion: function(values, maxEvents) {
    var q = QorPage.motionEvents;
    var n = Math.min(q.length, maxEvents);
    var at = values >> 3;
    for (var i = 0; i < n; ++i)
      for (var j = 0; j < 5; ++j) HEAPF64[at + i * 5 + j] = q[i][j];
    q.splice(0, n);
    return n;
  },
  qor_page_ignore_motion__deps: ['$QorPage'],
  qor_page_ignore_motion: function() { QorPage.ignoreMotion = true; QorPage.motionEvents = []; },
  qor_page_keyboard__deps: ['$QorPage'],
  qor_page_keyboard: function(open) {
    var box = QorPage.keyboardBox();
    if (open) {
      box.value = '';
      box.focus({preventScroll: true});
    } else {
      box.blur();
      Module.canvas.focus({preventScroll: true});
    }
    QorPage.typing = [];
  },
  qor_page_take_typing__deps: ['$QorPage'],
  qor_page_take_typing: function(buffer, size) {
    if (!QorPage.typing.length) return -1;
    var s = QorPage.typing[0];
    var n = lengthBytesUTF8(s);
    if (size > n) {
      stringToUTF8(s, buffer, size);
      QorPage.typing.shift();
    }
    return n;
  },
  qor_page_visible: function() { return document.visibilityState === 'hidden' ? 0 : 1; },
  qor_page_keep_awake__deps: ['$QorPage'],
  qor_page_keep_awake: function(on) {
    QorPage.wantAwake = !!on;
    if (on) { QorPage.takeWakeLock(); return; }
    var lock = QorPage.wakeLock;
    QorPage.wakeLock = null;
    if (lock && lock !== 'pending') lock.release();
  },
  qor_page_state__deps: ['$QorPage'],
  qor_page_state: function(ready, screen, firstFrameMs, frameMs) {
    var s = QorPage.state();
    s.ready = !!ready;
    s.screen = UTF8ToString(screen);
    s.firstFrameMs = firstFrameMs;
    s.frameMs = frameMs;
    if (ready && Module.qorReady) Module.qorReady();
  },
  qor_page_log__deps: ['$QorPage'],
  qor_page_log: function(line) {
    var text = UTF8ToString(line);
    var log = QorPage.state().log;
    log.push(text);
    if (log.length > 300) log.splice(0, log.length - 300);
    console.log(text);
  },
  qor_page_fail: function(why) {
    var text = UTF8ToString(why);
    if (Module.qorFail) Module.qorFail(text);
    else console.error('Qorvana kunne ikke starte: ' + text);
  },
  qor_page_open: function(url) {
    var u = UTF8ToString(url);
    if (u.indexOf('mailto:') === 0) { window.location.href = u; return 1; }
    window.open(u, '_blank', 'noopener');  // gives no window back with noopener
    return 1;
  },
});
