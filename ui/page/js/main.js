// Page frame: calls into the program, settings, navigation, pop-ups, the
// user-type guide and the progress bar.

// ---- calls into the program ----

// Calls window.external[method] with the given values; trailing values that
// are undefined are left out, so the program sees them as missing.
function externalInvoke(method, values) {
  var ext = window.external;
  if (!ext || typeof ext[method] !== 'function') return undefined;
  var n = values.length;
  while (n > 0 && values[n - 1] === undefined) n--;
  switch (n) {
    case 0: return ext[method]();
    case 1: return ext[method](values[0]);
    case 2: return ext[method](values[0], values[1]);
    case 3: return ext[method](values[0], values[1], values[2]);
    case 4: return ext[method](values[0], values[1], values[2], values[3]);
    case 5: return ext[method](values[0], values[1], values[2], values[3], values[4]);
    default: return ext[method](values[0], values[1], values[2], values[3], values[4], values[5]);
  }
}

// Runs a quick command at once and answers its result.
function callc(cmd, a1, a2, a3, a4) {
  return externalInvoke('callc', [cmd, a1, a2, a3, a4]);
}

// Puts a command on the program's queue; callback(result) runs when it is done.
function asyncallc(callback, cmd, a1, a2, a3, a4) {
  return externalInvoke('asyncallc', [callback || null, cmd, a1, a2, a3, a4]);
}

// Runs a command on a thread of its own; callback(result) runs when it is done.
function asyncalld(callback, cmd, a1, a2, a3, a4) {
  return externalInvoke('asyncalld', [callback || null, cmd, a1, a2, a3, a4]);
}

function trace(text, newline) { callc('debug_print', String(text), newline !== false); }
function log(text) { callc('log', String(text)); }
function get_data(name) { return callc('get_data', name); }
function load_setting(name, defaultValue) { return callc('load_settings', name, defaultValue); }
function save_setting(name, value) { callc('save_settings', name, value); }
function msgbox(text, kind) { callc('messagebox', text, kind); }
function get_version(name) { return callc('get_version', name); }
function shut_down() { callc('shut_down'); }

// ---- navigation ----

function showTab(name) {
  $('.tab').removeClass('current');
  $('#tab_' + name).addClass('current');
  $('.page').hide();
  $('#page_' + name).show();
}

function openLink(dataName) {
  var url = get_data(dataName);
  if (url) callc('open_ie', url);
}

// ---- pop-ups and the user-type guide ----

function showPopup(id) {
  $('.popup').hide();
  $('#mask').show();
  $('#' + id).show();
}

function closePopups() {
  $('.popup').hide();
  $('#mask').hide();
}

function chooseOtherUser() {
  closePopups();
  showTab('check');
  save_setting('other', 1);
  do_check_all();
}

function finishUserType() {
  var choice = $('input[name="radio_key_type"]:checked').val();
  if (choice === 'qzkey') {
    save_setting('UserType', 'qzkey');
    save_setting('KeyType', 'wdc_key');
  } else if (choice === 'lgkey') {
    save_setting('UserType', 'lgkey');
    save_setting('KeyType', 'wdc_Yjkey');
  } else {
    msgbox('请选择用户类型');
    return;
  }
  save_setting('other', 2);
  showTab('check');
  closePopups();
  do_check_all();
}

function closeGuidePopup() {
  var other = Number(load_setting('other', 0));
  if (other === 1 || other === 2) {
    closePopups();
    do_check_all();
  } else {
    chooseOtherUser();
  }
}

// ---- progress bar ----

var PROGRESS_TRACK_WIDTH = 320;

// Draws the bar at percent (0 to 100): fill width and the whole-number label.
function drawProgress(percent) {
  var p = Math.max(0, Math.min(100, Number(percent) || 0));
  $('#progress_bar').css('width', (p * PROGRESS_TRACK_WIDTH / 100) + 'px');
  $('#progress_text').text(Math.floor(p) + '%');
}

// ---- wiring ----

function bindPageEvents() {
  $('.tab').click(function () { showTab($(this).attr('data-page')); });
  $('.link').click(function () { openLink($(this).attr('data-name')); });
  $('#question_ie').click(function () { openLink('question_ie_url'); });
  $('.question').click(function () { $(this).next('.answer').slideToggle(150); });

  $('#quit').click(function () { shut_down(); });
  $('#ui_minimize').click(function () { callc('minimize'); });
  $('#update').click(function () { asyncallc(null, 'check_update', 0); });

  $('#xdao').click(function () { showPopup('guide'); });
  $('#usbbtn').click(function () { showPopup('usertype'); });
  $('#other').click(chooseOtherUser);
  $('#btn1').click(function () { showPopup('guide'); });
  $('#btn2').click(finishUserType);
  $('.popup_close').click(closeGuidePopup);

  // The page never scrolls: wheel turns are dropped.
  var dropWheel = function (e) { e.preventDefault(); };
  document.addEventListener('wheel', dropWheel, { passive: false });
  document.addEventListener('mousewheel', dropWheel, { passive: false });
}
