// The preset bar in the header: the current preset's name, marked while any setting differs
// from it, buttons to step to the previous and next preset, and a menu of the presets by
// category (the factory bank's, then the user's) with saving, renaming and deleting the
// user's own; beside it the A/B switch, two slots of settings to compare.
// The factory bank comes with the page (params.js, written from the plug-in's table); the
// user's presets live in the editor's preset store and reach the page through "p " messages
// (protocol.js tells the requests and replies). Every value a preset or a slot sets goes to
// the host as the user's own edit, one complete gesture each, so that the host records it and
// can undo it; values already equal send nothing, and bypass is never touched.
"use strict";

var YawpaPresets = (function () {
  var MAX_REPLY = 1 << 22;   // characters: a reply longer than this is no list of ours
  var MAX_PRESETS = 1000;    // entries of a list beyond this are ignored
  var MAX_NAME = 64;         // characters of a name
  var MAX_ID = 255;          // characters of a file name
  var MAX_REASON = 80;
  var ANSWER_MS = 5000;      // a change the store has not answered by then has failed
  var USER = "User";
  var CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/;

  // The settings a preset holds: every input but bypass.
  var SETTINGS = YAWPA_PARAMS.filter(function (p) { return !p.output && p.kind !== "bypass"; });

  var state = {
    factory: [],
    user: [],          // entries of the store's last list
    store: false,      // whether the store has answered: without it, the factory bank only
    current: null,     // the chosen preset's entry, or null
    pending: null,     // the request waiting for its reply: {word, ...}
    slots: {a: null, b: null},  // values by index; the live slot's is filled when left
    slot: "a",
    view: null,
    open: null,        // "menu" or "dialog" while one is shown
  };

  // --- Checking values ---------------------------------------------------------------

  // Plain values by index from {state key: number}; null unless every setting is there, a
  // finite number inside its range. Other keys (bypass among them) are ignored.
  function checkedValues(object) {
    if (!object || typeof object !== "object" || Array.isArray(object)) return null;
    var values = [];
    for (var k = 0; k < SETTINGS.length; ++k) {
      var p = SETTINGS[k];
      if (!Object.prototype.hasOwnProperty.call(object, p.key)) return null;
      var v = object[p.key];
      if (typeof v !== "number" || !isFinite(v) || v < p.min || v > p.max) return null;
      values[p.index] = YawpaFormat.snap(p, v);
    }
    return values;
  }

  function goodText(v, limit) {
    return typeof v === "string" && v.length > 0 && v.length <= limit && !CONTROL_CHARACTERS.test(v);
  }

  // A text to show of one that failed the check: controls replaced, cut short.
  function shownText(v, limit) {
    return typeof v === "string" ? v.slice(0, limit).replace(new RegExp(CONTROL_CHARACTERS.source, "g"), "\ufffd") : "";
  }

  // An entry of the store's list, or null for one not to list at all (no usable id).
  function userEntry(e) {
    if (!e || typeof e !== "object" || !goodText(e.id, MAX_ID)) return null;
    var entry = {id: e.id, name: shownText(e.name, MAX_NAME) || e.id.slice(0, MAX_NAME), category: USER,
                 factory: false, values: null, unusable: ""};
    if (e.unusable !== undefined) {
      entry.unusable = shownText(String(e.unusable), MAX_REASON) || "unreadable";
    } else if (!goodText(e.name, MAX_NAME) || !e.name.trim()) {
      entry.unusable = "invalid name";
    } else if (!(entry.values = checkedValues(e.values))) {
      entry.unusable = "invalid values";
    }
    if (entry.unusable) entry.values = null;
    return entry;
  }

  function parseList(json) {
    var body;
    try { body = JSON.parse(json); } catch (err) { return null; }
    if (!body || typeof body !== "object" || !Array.isArray(body.presets)) return null;
    var seen = Object.create(null);
    var out = [];
    body.presets.slice(0, MAX_PRESETS).forEach(function (e) {
      var entry = userEntry(e);
      if (entry && !seen[entry.id]) { seen[entry.id] = true; out.push(entry); }
    });
    return out.sort(function (a, b) { return a.name.localeCompare(b.name); });
  }

  // --- The live settings -------------------------------------------------------------

  function liveValues() {
    var values = [];
    SETTINGS.forEach(function (p) { values[p.index] = YawpaControls.byIndex(p.index).value; });
    return values;
  }

  // Whether live values equal a preset's, compared as the controls hold them (snapped); an
  // unknown value equals nothing.
  function sameAsLive(values) {
    return SETTINGS.every(function (p) {
      var live = YawpaControls.byIndex(p.index).value;
      return live === live && YawpaFormat.snap(p, live) === values[p.index];
    });
  }

  var defaults = [];
  SETTINGS.forEach(function (p) { defaults[p.index] = YawpaFormat.snap(p, p.def); });

  function byKeys(values) {
    var object = {};
    SETTINGS.forEach(function (p) { object[p.key] = values[p.index]; });
    return object;
  }

  // --- Requests and replies ----------------------------------------------------------

  // Sends a request; a change (one with a body) waits for its reply, one at a time.
  function request(word, body) {
    if (body) {
      var pending = {word: word, body: body, timer: 0};
      pending.timer = setTimeout(function () {
        if (state.pending !== pending) return;
        state.pending = null;
        showError(word, "");
      }, ANSWER_MS);
      state.pending = pending;
    }
    YawpaProtocol.sendPreset(body ? word + " " + JSON.stringify(body) : word);
  }

  function parsed(json) {
    try {
      var body = JSON.parse(json);
      return body && typeof body === "object" && !Array.isArray(body) ? body : null;
    } catch (err) {
      return null;
    }
  }

  var REASONS = {
    exists: "a preset of that name exists",
    "invalid name": "the name cannot be used",
    io: "the preset folder could not be written",
    "": "the store did not answer",
  };

  var VERBS = {save: "save", rename: "rename", "delete": "delete"};

  // An error shows in the dialog that asked, or under the bar once it was left.
  function showError(word, reason) {
    var why = Object.prototype.hasOwnProperty.call(REASONS, reason) ? REASONS[reason] : "the store refused it";
    var text = "Could not " + VERBS[word] + " the preset: " + why + ".";
    if (state.open === "dialog") state.view.error.textContent = text;
    else status(text);
  }

  // The store answered the pending request: its reply must name the request and, for a
  // change, the preset it was about.
  // A renamed file may have a new name, and so a new id.
  function settled(word, body) {
    var p = state.pending;
    if (!p || p.word !== word || !body || !goodText(body.id, MAX_ID)) return null;
    if (word === "delete" && body.id !== p.body.id) return null;
    clearTimeout(p.timer);
    state.pending = null;
    return p;
  }

  // The name the store gave, or the one asked for when it sent none that can be shown.
  function replyName(p, b) { return goodText(b.name, MAX_NAME) && b.name.trim() ? b.name : p.body.name; }

  var replies = {
    list: function (body) {
      var list = parseList(body);
      if (!list) return;
      state.store = true;
      state.user = list;
      // The chosen user preset, as the store now lists it; gone when it went.
      if (state.current && !state.current.factory) {
        state.current = list.filter(function (e) { return e.id === state.current.id && e.values; })[0] || null;
      }
      render();
    },
    saved: function (body) { changed("save", body, function (p, b) { return userPreset(b.id, replyName(p, b), p.body.values); }); },
    renamed: function (body) {
      changed("rename", body, function (p, b) {
        var c = state.current;
        return c && !c.factory && c.id === p.body.id ? userPreset(b.id, replyName(p, b), byKeys(c.values)) : c;
      });
    },
    deleted: function (body) {
      changed("delete", body, function (p, b) { return state.current && state.current.id === b.id ? null : state.current; });
    },
    error: function (json) {
      var p = state.pending, body = parsed(json);
      if (!p || !body || body.request !== p.word) return;
      clearTimeout(p.timer);
      state.pending = null;
      if (p.word === "save" && body.reason === "exists" && !p.body.overwrite) {
        confirmOverwrite(p.body.name, p.body.values);
        return;
      }
      showError(p.word, body.reason);
    },
  };

  function userPreset(id, name, valuesByKey) {
    return {id: id, name: name, category: USER, factory: false, values: checkedValues(valuesByKey), unusable: ""};
  }

  // A change the store made: the bar follows, and the list is asked for again.
  function changed(word, json, current) {
    var body = parsed(json);
    var p = body && settled(word, body);
    if (!p) return;
    state.current = current(p, body);
    status("");
    closeDialog(true);
    render();
    request("list");
  }

  // A store reply ("WORD JSON"). [page message]
  function receive(text) {
    if (typeof text !== "string" || text.length > MAX_REPLY) return;
    var space = text.indexOf(" ");
    var word = space < 0 ? text : text.slice(0, space);
    if (!Object.prototype.hasOwnProperty.call(replies, word)) return;
    replies[word](space < 0 ? "" : text.slice(space + 1));
  }

  // --- Choosing ----------------------------------------------------------------------

  function usable() {
    return state.factory.concat(state.user.filter(function (e) { return e.values; }));
  }

  function choose(entry) {
    if (!entry || !entry.values) return;
    state.current = entry;
    YawpaControls.apply(entry.values);
    render();
  }

  // The next or previous preset from the current one, around the ends; from none, the first
  // or the last.
  function step(by) {
    var list = usable();
    if (!list.length) return;
    var at = -1;
    list.forEach(function (e, i) { if (state.current && e.id === state.current.id) at = i; });
    var next = at < 0 ? (by > 0 ? 0 : list.length - 1) : (at + by + list.length) % list.length;
    choose(list[next]);
  }

  // --- A/B -----------------------------------------------------------------------------
  // The live slot is the settings as they are; the other holds what it had when it was left
  // (a slot never used starts as a copy of the live one). Each remembers its preset.

  function otherSlot() { return state.slot === "a" ? "b" : "a"; }

  function switchSlot() {
    var other = otherSlot();
    var leaving = {values: liveValues(), current: state.current};
    var coming = state.slots[other] || leaving;
    state.slots[state.slot] = leaving;
    state.slots[other] = null;
    state.slot = other;
    state.current = coming.current;
    YawpaControls.apply(coming.values);
    render();
  }

  // "Copy A to B": B gets A's settings; when B is the live slot, they are applied to it.
  function copyAToB() {
    if (state.slot === "a") {
      state.slots.b = {values: liveValues(), current: state.current};
    } else {
      var a = state.slots.a;
      if (a) {
        state.current = a.current;
        YawpaControls.apply(a.values);
      }
    }
    render();
  }

  // --- The bar -------------------------------------------------------------------------

  function modified() { return state.current ? !sameAsLive(state.current.values) : false; }

  // What the bar names when no preset is chosen: "Init" at the defaults, else a dash.
  function shownName() {
    if (state.current) return state.current.name;
    return sameAsLive(defaults) ? "Init" : "\u2014";
  }

  function status(text) {
    var v = state.view;
    if (!v) return;
    v.status.textContent = text;
    v.status.hidden = !text;
  }

  function renderBar() {
    var v = state.view;
    var name = shownName(), mark = modified();
    v.name.textContent = name;
    v.mark.hidden = !mark;
    v.open.setAttribute("aria-label", "Preset: " + (name === "\u2014" ? "none" : name) + (mark ? ", modified" : ""));
    var many = usable().length > 0;
    v.prev.disabled = !many;
    v.next.disabled = !many;
    v.ab.dataset.slot = state.slot;
    v.ab.setAttribute("aria-label", "Settings " + state.slot.toUpperCase() + "; switch to " + otherSlot().toUpperCase());
  }

  function render() {
    if (!state.view) return;
    renderBar();
    if (state.open === "menu") buildMenu(false);
  }

  // A setting changed (the user's or the host's): the mark follows. Values that are exactly a
  // preset's name it, chosen here or not: a host that loads one (from its own preset menu or a
  // saved project) shows it by name, and a change to it then marks it modified. [page event]
  function control() {
    if (!state.view) return;
    if (!(state.current && sameAsLive(state.current.values))) {
      var same = usable().filter(function (e) { return sameAsLive(e.values); })[0];
      if (same) state.current = same;
    }
    renderBar();
  }

  // --- The menu ------------------------------------------------------------------------
  // A menu of radio items by category, then the actions; arrows move, Home and End go to the
  // ends, Enter or Space choose, Escape and Tab close it, and focus goes back to its button.

  function item(parent, role, text, action, disabled) {
    var e = document.createElement("div");
    e.setAttribute("role", role);
    e.className = "preset-item";
    e.tabIndex = -1;
    e.textContent = text;
    if (disabled) e.setAttribute("aria-disabled", "true");
    e.addEventListener("click", function () { if (!disabled) action(); });
    parent.appendChild(e);
    e.act = disabled ? null : action;
    return e;
  }

  function group(menu, label) {
    var g = document.createElement("div");
    g.setAttribute("role", "group");
    g.setAttribute("aria-label", label);
    g.className = "preset-group";
    var heading = document.createElement("div");
    heading.className = "preset-category";
    heading.setAttribute("aria-hidden", "true");
    heading.textContent = label;
    g.appendChild(heading);
    menu.appendChild(g);
    return g;
  }

  function presetItem(g, entry) {
    var chosen = Boolean(state.current && state.current.id === entry.id);
    var e = item(g, "menuitemradio", entry.unusable ? entry.name + " (unusable: " + entry.unusable + ")" : entry.name,
                 function () { closeMenu(true); choose(entry); }, !entry.values);
    e.setAttribute("aria-checked", chosen ? "true" : "false");
    // The check mark is drawn, not said: the item's state says it.
    var check = document.createElement("span");
    check.className = "preset-check";
    check.setAttribute("aria-hidden", "true");
    check.textContent = chosen ? "\u2713" : "";
    e.insertBefore(check, e.firstChild);
    if (entry.unusable) e.classList.add("unusable");
    e.dataset.preset = entry.id;
  }

  function categories() {
    var names = [];
    state.factory.forEach(function (e) { if (names.indexOf(e.category) < 0) names.push(e.category); });
    return names;
  }

  function buildMenu(focusChosen) {
    var menu = state.view.menu;
    var focused = menu.contains(document.activeElement) ? items().indexOf(document.activeElement) : -1;
    menu.textContent = "";
    categories().forEach(function (name) {
      var g = group(menu, name);
      state.factory.forEach(function (e) { if (e.category === name) presetItem(g, e); });
    });
    if (state.store && state.user.length) {
      var u = group(menu, USER);
      state.user.forEach(function (e) { presetItem(u, e); });
    }
    var sep = document.createElement("div");
    sep.setAttribute("role", "separator");
    sep.className = "preset-separator";
    menu.appendChild(sep);
    var mine = Boolean(state.current && !state.current.factory);
    item(menu, "menuitem", "Copy A to B", function () { closeMenu(true); copyAToB(); });
    if (state.store) {
      item(menu, "menuitem", "Save\u2026", function () { openDialog("save"); });
      item(menu, "menuitem", "Rename\u2026", function () { openDialog("rename"); }, !mine);
      item(menu, "menuitem", "Delete\u2026", function () { openDialog("delete"); }, !mine);
    }
    var list = items();
    if (focused >= 0) focusItem(Math.min(focused, list.length - 1));
    else if (focusChosen) {
      var chosen = list.filter(function (e) { return e.getAttribute("aria-checked") === "true"; })[0];
      focusItem(chosen ? list.indexOf(chosen) : 0);
    }
  }

  function items() { return Array.prototype.slice.call(state.view.menu.querySelectorAll(".preset-item")); }

  // A roving tab stop: the item with the focus is the menu's one stop, so that Tab and the
  // accessibility checks reach the (scrolling) menu's content.
  function focusItem(i) {
    var list = items();
    if (!list.length) return;
    var chosen = list[(i + list.length) % list.length];
    list.forEach(function (e) { e.tabIndex = e === chosen ? 0 : -1; });
    chosen.focus();
  }

  function openMenu() {
    closeDialog(false);
    var v = state.view;
    state.open = "menu";
    v.menu.hidden = false;
    v.open.setAttribute("aria-expanded", "true");
    buildMenu(true);
  }

  function closeMenu(refocus) {
    var v = state.view;
    if (state.open !== "menu") return;
    state.open = null;
    v.menu.hidden = true;
    v.open.setAttribute("aria-expanded", "false");
    if (refocus) v.open.focus();
  }

  var MENU_KEYS = {
    ArrowDown: function (i) { focusItem(i + 1); },
    ArrowUp: function (i) { focusItem(i - 1); },
    Home: function () { focusItem(0); },
    End: function () { focusItem(-1); },
    Enter: function (i, list) { if (list[i] && list[i].act) list[i].act(); },
    " ": function (i, list) { if (list[i] && list[i].act) list[i].act(); },
    Escape: function () { closeMenu(true); },
  };

  function onMenuKey(e) {
    if (e.key === "Tab") {
      e.preventDefault();
      closeMenu(true);
      return;
    }
    if (!Object.prototype.hasOwnProperty.call(MENU_KEYS, e.key)) return;
    e.preventDefault();
    e.stopPropagation();
    var list = items();
    MENU_KEYS[e.key](list.indexOf(document.activeElement), list);
  }

  // --- Naming, confirming ----------------------------------------------------------------
  // One small dialog for the three changes: a name to save under or rename to, or a question
  // (overwrite, delete). Enter does it, Escape or Cancel leave it; focus then returns to the
  // menu's button.

  var DIALOGS = {
    save: {title: "Save the settings as", button: "Save", field: true,
           name: function () { return state.current && !state.current.factory ? state.current.name : ""; }},
    rename: {title: "Rename the preset to", button: "Rename", field: true,
             name: function () { return state.current ? state.current.name : ""; }},
    "delete": {title: "", button: "Delete", field: false},
    overwrite: {title: "", button: "Overwrite", field: false},
  };

  var dialog = {kind: "", name: "", values: null};

  function openDialog(kind, name, values) {
    closeMenu(false);
    var v = state.view, d = DIALOGS[kind];
    dialog = {kind: kind, name: name || "", values: values || null};
    state.open = "dialog";
    v.dialog.hidden = false;
    v.fieldRow.hidden = !d.field;
    v.field.removeAttribute("aria-invalid");
    v.error.textContent = "";
    v.ok.textContent = d.button;
    var current = state.current ? state.current.name : "";
    v.dialogTitle.textContent = kind === "delete" ? "Delete \u201c" + current + "\u201d?" :
                                kind === "overwrite" ? "\u201c" + dialog.name + "\u201d exists. Overwrite it?" : d.title;
    if (d.field) {
      v.field.value = d.name();
      v.field.focus();
      v.field.select();
    } else {
      v.ok.focus();
    }
  }

  function closeDialog(refocus) {
    if (state.open !== "dialog") return;
    state.open = null;
    state.view.dialog.hidden = true;
    if (refocus) state.view.open.focus();
  }

  function confirmOverwrite(name, values) { openDialog("overwrite", name, values); }

  // A name the user typed, trimmed; "" when it cannot be one.
  function typedName() {
    var name = state.view.field.value.trim();
    return goodText(name, MAX_NAME) ? name : "";
  }

  function taken(name) {
    var lower = name.toLowerCase();
    return state.user.filter(function (e) { return e.name.toLowerCase() === lower; })[0] || null;
  }

  var DIALOG_ACTIONS = {
    save: function () {
      var name = typedName();
      if (!name) return invalid();
      var live = liveValues();
      if (!SETTINGS.every(function (p) { return live[p.index] === live[p.index]; })) {
        state.view.error.textContent = "The settings are not all known yet.";
        return;
      }
      var values = byKeys(live);
      if (taken(name)) confirmOverwrite(name, values);
      else request("save", {name: name, values: values, overwrite: false});
    },
    overwrite: function () { request("save", {name: dialog.name, values: dialog.values, overwrite: true}); },
    rename: function () {
      var name = typedName();
      if (!name) return invalid();
      if (name === state.current.name) return closeDialog(true);
      var other = taken(name);
      if (other && other.id !== state.current.id) {
        state.view.error.textContent = "A preset of that name exists.";
        return invalid();
      }
      request("rename", {id: state.current.id, name: name});
    },
    "delete": function () { request("delete", {id: state.current.id}); },
  };

  function invalid() {
    state.view.field.setAttribute("aria-invalid", "true");
    if (!state.view.error.textContent) state.view.error.textContent = "Type a name of 1 to " + MAX_NAME + " characters.";
    state.view.field.select();
  }

  function confirmDialog() {
    if (state.pending) return;  // one change at a time
    if ((dialog.kind === "rename" || dialog.kind === "delete") && (!state.current || state.current.factory)) {
      closeDialog(true);
      return;
    }
    DIALOG_ACTIONS[dialog.kind]();
  }

  function onDialogKey(e) {
    e.stopPropagation();  // the keys are the dialog's, not the page's
    if (e.key === "Escape") {
      e.preventDefault();
      closeDialog(true);
    } else if (e.key === "Enter" && e.target === state.view.field) {
      e.preventDefault();
      confirmDialog();
    }
  }

  // A press outside the bar's menu or dialog closes it; focus stays where the press put it.
  function onPointerDown(e) {
    var v = state.view;
    if (state.open === "menu" && !v.menu.contains(e.target) && !v.open.contains(e.target)) closeMenu(false);
    if (state.open === "dialog" && !v.dialog.contains(e.target)) closeDialog(false);
    if (!v.status.hidden && !v.status.contains(e.target)) status("");
  }

  // Builds the bar, and asks the store for the user's presets when there is an editor to
  // answer. [page load]
  function start(view, withEditor) {
    state.view = view;
    state.factory = (typeof YAWPA_FACTORY_PRESETS === "undefined" ? [] : YAWPA_FACTORY_PRESETS).map(function (f, k) {
      return {id: "factory:" + k, name: f.name, category: f.category, factory: true, values: checkedValues(f.values),
              unusable: ""};
    }).filter(function (e) { return e.values; });
    view.prev.addEventListener("click", function () { step(-1); });
    view.next.addEventListener("click", function () { step(1); });
    view.ab.addEventListener("click", switchSlot);
    view.open.addEventListener("click", function () {
      if (state.open === "menu") closeMenu(true);
      else openMenu();
    });
    // The keys that open the menu are the page's: taken, so that none goes on to the host.
    view.open.addEventListener("keydown", function (e) {
      if (["ArrowDown", "ArrowUp", "Enter", " "].indexOf(e.key) < 0) return;
      e.preventDefault();
      if (state.open === "menu" && (e.key === "Enter" || e.key === " ")) return closeMenu(true);
      openMenu();
      if (e.key === "ArrowUp") focusItem(-1);
    });
    view.menu.addEventListener("keydown", onMenuKey);
    view.dialog.addEventListener("keydown", onDialogKey);
    view.ok.addEventListener("click", confirmDialog);
    view.cancel.addEventListener("click", function () { closeDialog(true); });
    view.field.addEventListener("input", function () {
      view.field.removeAttribute("aria-invalid");
      view.error.textContent = "";
    });
    document.addEventListener("pointerdown", onPointerDown, true);
    status("");
    render();
    if (withEditor) request("list");
  }

  return {start: start, receive: receive, control: control};
})();
