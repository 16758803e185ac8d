// Check, repair and install logic, and the functions the program calls.

// ---- the named checks, in the order the full check runs them ----

var NAMED_CHECKS = [
  { type: 'registry', name: '注册表', passed: '正常', failed: '异常', fix: '修复' },
  { type: 'host', name: 'HOST文件', passed: '正常', failed: '异常', fix: '修复' },
  { type: 'cfca', name: 'CFCA根证书', passed: '正常', failed: '异常', fix: '导入' },
  { type: 'connection', name: '网络连接', passed: '已联网', failed: '未联网', fix: '' },
  { type: 'dns', name: 'DNS解析', passed: '正常', failed: '异常', fix: '' },
  { type: 'url', name: '网银服务', passed: '正常', failed: '异常', fix: '' },
  { type: 'level', name: '浏览器安全级别', passed: '正常', failed: '异常', fix: '默认' },
  { type: 'trust', name: '网银可信站点加入状态', passed: '正常', failed: '异常', fix: '加入' },
  { type: 'home_page', name: 'ie 首页', passed: '未锁定', failed: '锁定', fix: '解锁' },
  { type: 'compatibility', name: '兼容性视图', passed: '正常', failed: '异常', fix: '修复' },
  { type: 'antisoftware', name: '杀毒软件', passed: '', failed: '', fix: '' }
];

// Item states as "do_check" answers them for an item index.
var ITEM_PASSED = 0;
var ITEM_STATES = {
  0: { text: '已安装最新版本', fix: '' },
  1: { text: '已禁用', fix: '修复' },
  2: { text: '未安装最新版本', fix: '升级' },
  3: { text: '未安装', fix: '安装' }
};

var STEP_DELAY_MS = 100;

// ---- page state ----

var g_items = [];              // configuration items by page index
var g_checking = false;        // a full check is running
var g_checkCompleted = false;  // a full check has run to its end
var g_step = 0;                // the step of the full check last started
var g_keyReported = false;     // the program reported a plugged key
var g_guideShown = false;      // the guide was shown since the page loaded

// ---- rows ----

function rowOf(id) { return $(document.getElementById(id)); }

function setRowState(row, text, cls) {
  row.removeClass('right wrong');
  if (cls) row.addClass(cls);
  row.children('.span2').text(text);
}

function setRowButton(row, id, label, onClick) {
  if (row.children('.span3').length) return;
  var button = $('<span class="span3"></span>').attr('id', id).text(label);
  button.click(onClick);
  row.children('.span2').after(button);
}

function isTrue(answer) { return answer === true || answer === 1; }

function twoDigits(n) { return (n < 10 ? '0' : '') + n; }

function ieVersionText(version) {
  var text = version === undefined || version === null ? '' : String(version);
  var major = parseInt(text, 10);
  return major >= 4 && major <= 11 ? 'IE ' + major : text;
}

var SYSTEM_NAMES = [
  ['Windows 8.1', 'Windows 8.1'], ['Windows 8', 'Windows 8'], ['Windows 7', 'Windows 7'],
  ['Windows Vista', 'Windows Vista'], ['Windows Server 2008', 'Windows 2008'],
  ['Windows Server 2003', 'Windows 2003'], ['Windows XP', 'Windows XP'],
  ['Windows 2000', 'Windows 2000'], ['Windows 10', 'Windows 10']
];

function systemNameText(sysversion) {
  var text = sysversion === undefined || sysversion === null ? '' : String(sysversion);
  for (var i = 0; i < SYSTEM_NAMES.length; i++) {
    if (text.indexOf(SYSTEM_NAMES[i][0]) >= 0) return SYSTEM_NAMES[i][1];
  }
  return '其它系统';
}

function fillVersionRows() {
  setRowState(rowOf('item_ieversion'), ieVersionText(get_version('ieversion')));
  setRowState(rowOf('item_sysversion'), systemNameText(get_version('sysversion')));
}

function fillInformationRows() {
  fillVersionRows();
  var now = new Date();
  setRowState(rowOf('item_systemtime'), twoDigits(now.getHours()) + ':' +
      twoDigits(now.getMinutes()) + ':' + twoDigits(now.getSeconds()));
  setRowState(rowOf('item_user'), String(callc('get_pc_user') || ''));
  var ip = String(callc('get_pc_ip') || '');
  setRowState(rowOf('item_userip'), ip);
  setRowState(rowOf('item_usermask'), String(callc('get_pc_mask', ip) || ''));
  setRowState(rowOf('item_home_page'), isTrue(callc('check_ie_home_page')) ? '锁定' : '未锁定');
}

// ---- certificate row ----

// Shows the key certificate's end date ("ok" followed by year-month-day) in item_4.
function showCertificate(answer) {
  var row = rowOf('item_4');
  var text = answer === undefined || answer === null ? '' : String(answer);
  setRowState(row, row.children('.span2').text(), 'wrong');
  if (text.indexOf('ok') < 0) {
    setRowState(row, text, 'wrong');
    return;
  }
  var rest = text.replace('ok', '');
  if (rest === '') {
    setRowState(row, '未检测到证书', 'wrong');
    return;
  }
  var parts = rest.split('-');
  var day = String(parts[2] === undefined ? '' : parts[2]).split(' ')[0];
  var end = new Date(parseInt(parts[0], 10), parseInt(parts[1], 10) - 1, parseInt(day, 10));
  if (end.getTime() >= new Date().getTime()) {
    setRowState(row, '未过期', 'right');
  } else {
    setRowState(row, '已过期', 'wrong');
  }
}

// ---- named checks ----

function showNamedCheck(check, answer) {
  var row = rowOf('item_' + check.type);
  if (check.type === 'antisoftware') {
    setRowState(row, answer === undefined || answer === null ? '' : String(answer));
    return;
  }
  var passed = isTrue(answer);
  check.failedLast = !passed;
  if (passed) {
    setRowState(row, check.passed, 'right');
    row.children('.span3').remove();
  } else {
    setRowState(row, check.failed, 'wrong');
    if (check.fix) {
      setRowButton(row, 'fix_' + check.type, check.fix, function () { repairNamedCheck(check); });
    }
  }
  if (check.type === 'connection') {
    $('#net').removeClass('noWeb isWeb').addClass(passed ? 'isWeb' : 'noWeb')
        .text(passed ? '已联网' : '未联网');
  }
}

function runNamedCheck(check, onShown) {
  asyncallc(function (answer) {
    showNamedCheck(check, answer);
    if (onShown) onShown();
  }, 'do_check', check.type);
}

// A repair re-checks its row; after a completed full check that repeats the
// check's end. While a full check runs, its own steps carry it on.
function afterRepairCheck() {
  if (!g_checking && g_checkCompleted) endCheck();
}

function repairNamedCheck(check) {
  asyncallc(function () { runNamedCheck(check, afterRepairCheck); }, 'do_fix', check.type);
}

// The cache rows have no check of their own: the answer of the clean-up shows.
function cleanCache(rowId, type) {
  asyncallc(function (answer) {
    if (isTrue(answer)) {
      setRowState(rowOf(rowId), '已清理', 'right');
    } else {
      setRowState(rowOf(rowId), '清理失败', 'wrong');
    }
  }, 'do_fix', type);
}

// ---- items ----

function isKeyItem(item) { return item && item.cls === 'key'; }

function itemCaptionsForUser() {
  var userType = load_setting('UserType', '无');
  if (userType === 'lgkey') {
    $('#key13').text('二代USB-Key驱动：');
    $('#key14').text('二代USB-Key证书：');
  } else if (userType === 'qzkey') {
    $('#key12').text('一代USB-Key驱动：');
    $('#key14').text('一代USB-Key证书：');
  }
}

function showItemState(index, answer) {
  // A check that could not run answers nothing: the row stays unchecked.
  if (answer === undefined || answer === null || answer === '') {
    setRowState(rowOf('item_' + index), '未检测', '');
    return;
  }
  var state = Number(answer);
  var item = g_items[index];
  if (item) item.state = state;
  var row = rowOf('item_' + index);
  var look = ITEM_STATES[state];
  if (state === ITEM_PASSED) {
    setRowState(row, look.text, 'right');
    row.children('.span3').remove();
  } else {
    setRowState(row, look ? look.text : String(answer), 'wrong');
    if (look && look.fix) {
      setRowButton(row, 'install_' + index, look.fix, function () { installItem(index); });
    }
  }
  if (Number(load_setting('other', 0)) === 2) itemCaptionsForUser();
}

function installItem(index) {
  var item = g_items[index];
  if (!item) return;
  if (isKeyItem(item) && load_setting('KeyType', '') !== item.type) return;
  asyncallc(function () {
    asyncallc(function (answer) {
      showItemState(index, answer);
      $('#status_check').text(Number(answer) === ITEM_PASSED ? '安装成功' : '安装失败');
    }, 'do_check', index);
  }, 'do_install', index);
}

// ---- full check ----

function stepCount() { return NAMED_CHECKS.length + g_items.length; }

function nextStepSoon() {
  var next = g_step + 1;
  setTimeout(function () { runStep(next); }, STEP_DELAY_MS);
}

function runItemStep(index) {
  var other = Number(load_setting('other', 0));
  var keyType = load_setting('KeyType', '');
  var item = g_items[index];
  var checkItem = function () {
    asyncallc(function (answer) {
      showItemState(index, answer);
      nextStepSoon();
    }, 'do_check', index);
  };
  $('#item_2, #item_3, #item_4').hide();
  if (other === 2 && keyType === 'wdc_key') {
    $('#item_2, #item_4').show();
    showCertificate(callc('get_qz_endtime'));
    checkItem();
  } else if (other === 2 && keyType === 'wdc_Yjkey') {
    $('#item_3, #item_4').show();
    showCertificate(callc('get_lg_endtime'));
    checkItem();
  } else if (other === 1 && item && !isKeyItem(item)) {
    checkItem();
  } else {
    runStep(index + NAMED_CHECKS.length + 1);
  }
}

function runStep(step) {
  g_step = step;
  var total = stepCount();
  if (step >= total) {
    endCheck();
    return;
  }
  drawProgress(100 * (step + 1) / total);
  if (step < NAMED_CHECKS.length) {
    runNamedCheck(NAMED_CHECKS[step], nextStepSoon);
  } else {
    runItemStep(step - NAMED_CHECKS.length);
  }
}

function endCheck() {
  $('#status_check').text('检测完成');
  drawProgress(100);
  $('#aa').text('重新检测');
  g_checking = false;
  g_checkCompleted = true;
}

function do_check_all() {
  if (g_checking) return;
  if (!isTrue(callc('is_config_loaded'))) return;
  g_checking = true;
  $('#status_check').text('正在检测');
  drawProgress(0);
  fillInformationRows();
  runStep(0);
}

// ---- full repair ----

function do_fix_all() {
  if (g_checking) return;
  $('#status_check').text('正在设置...');
  fillVersionRows();
  callc('reset_ie_security_level');
  for (var i = 0; i < NAMED_CHECKS.length; i++) {
    var check = NAMED_CHECKS[i];
    if (check.type === 'dns') continue;
    if (check.failedLast || i === NAMED_CHECKS.length - 1) repairNamedCheck(check);
  }
  var keyUser = Number(load_setting('other', 0)) === 2;
  for (var index = 0; index < g_items.length; index++) {
    var item = g_items[index];
    if (!item || item.state === ITEM_PASSED) continue;
    if (!keyUser && isKeyItem(item)) continue;
    installItem(index);
  }
  asyncallc(function () { $('#status_check').text('设置完成'); }, '');
}

// ---- functions the program calls ----

function setItemInfo(index, name, val) {
  var i = Number(index);
  var item = g_items[i];
  if (!item) {
    item = Object.create(null);
    item.state = 2;
    item.selected = true;
    g_items[i] = item;
  }
  item[String(name)] = val;
}

function setProgress(progress, index, status) {
  var percent = Math.max(0, Math.min(100, Number(progress) || 0));
  if (index === undefined || index === null) {
    drawProgress(percent);
    return;
  }
  var i = Number(index);
  if (i < 0) {
    drawProgress(percent);
    $('#status_check').text(percent >= 100 ? '文件下载完成' : '正在更新助手');
  } else if (status) {
    drawProgress(percent);
    var item = g_items[i];
    var name = item && item.name !== undefined ? String(item.name) : '';
    $('#status_check').text(percent >= 100 ? '下载完成' : '正在下载' + name);
  } else {
    drawProgress(100);
    $('#status_check').text('下载失败');
  }
}

function setHtmlItemText(id, content) {
  $(document.getElementById(String(id))).text(content);
}

function onKeyPlugged(type) {
  g_keyReported = true;
  $('#xdao').hide();
  var i;
  for (i = 0; i < g_items.length; i++) {
    if (isKeyItem(g_items[i])) g_items[i].selected = false;
  }
  var plugged = null;
  for (i = 0; i < g_items.length; i++) {
    if (g_items[i] && g_items[i].type === type) plugged = g_items[i];
  }
  if (plugged) {
    save_setting('other', 2);
    plugged.selected = true;
    if (load_setting('UserType', '无') !== plugged.user || load_setting('KeyType', '') !== type) {
      save_setting('KeyType', type);
      save_setting('UserType', plugged.user);
      for (i = 0; i < g_items.length; i++) {
        var item = g_items[i];
        if (item && item.user === plugged.user && (!isKeyItem(item) || item.type === type)) {
          item.selected = true;
        }
      }
      if (isTrue(load_setting('IsFirstTime', true))) save_setting('IsFirstTime', false);
      showTab('check');
    }
  }
  do_check_all();
}

function onKeyUnplugged() { $('#xdao').show(); }

// The update's progress arrives through setProgress with index -1.
function onUpdateConfirmed() {}

function show_update() { $('.isupdate').show(); }
function hide_update() { $('.isupdate').hide(); }

// ---- start ----

function onConfigLoaded() {
  asyncallc(null, 'check_update', 1);
  if (!g_keyReported && isTrue(load_setting('IsFirstTime', true))) {
    g_guideShown = true;
    showPopup('guide');
    save_setting('IsFirstTime', false);
    return;
  }
  do_check_all();
}

$(document).ready(function () {
  bindPageEvents();
  $('#aa').click(do_check_all);
  $('#fixall').click(do_fix_all);
  $('#fix_sslcache').click(function () { cleanCache('item_ssl', 'sslcache'); });
  $('#fix_iecache').click(function () { cleanCache('item_iecache', 'iecache'); });
  asyncallc(onConfigLoaded, 'get_config');
});
