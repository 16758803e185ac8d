/*
 * Holds the proxy helper functions as one JavaScript source text. The address functions build on
 * dnsResolve, which turns the native function's empty string into null; isInNet then converts
 * dotted addresses to numbers and compares them under the mask, where >>> 0 makes both sides
 * unsigned. The range functions share __vlmRangeArguments, which strips a trailing "GMT", and
 * __vlmInRange, which handles wrapping. Malformed range arguments give false instead of throwing.
 * In shExpMatch the escaping must come before * and ? are replaced, or the dot of the new ".*"
 * would itself be escaped.
 */
#include "net/pac_functions.h"

namespace Zerapet::Network {
namespace {

// Dates and times are this machine's local ones unless the last argument is
// "GMT". A range whose start lies after its end wraps around (DEC to JAN,
// 22 to 6 o'clock).
constexpr std::string_view kScript = R"js(
function dnsResolve(host) {
  var address = __vlmResolve(String(host));
  return address === '' ? null : address;
}
function myIpAddress() {
  var address = __vlmMyIpAddress('');
  return address === '' ? '127.0.0.1' : address;
}
function isPlainHostName(host) {
  return String(host).indexOf('.') < 0;
}
function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase();
  domain = String(domain).toLowerCase();
  return host.length >= domain.length &&
         host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase();
  hostdom = String(hostdom).toLowerCase();
  return host === hostdom || hostdom.indexOf(host + '.') === 0;
}
function isResolvable(host) {
  return dnsResolve(host) !== null;
}
function dnsDomainLevels(host) {
  return String(host).split('.').length - 1;
}
function __vlmIpNumber(text) {
  var parts = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(String(text));
  if (parts === null) return null;
  var number = 0;
  for (var i = 1; i <= 4; i++) {
    var part = parseInt(parts[i], 10);
    if (part > 255) return null;
    number = number * 256 + part;
  }
  return number;
}
function isInNet(host, pattern, mask) {
  var address = __vlmIpNumber(host);
  if (address === null) {
    var resolved = dnsResolve(host);
    if (resolved === null) return false;
    address = __vlmIpNumber(resolved);
  }
  var net = __vlmIpNumber(pattern);
  var bits = __vlmIpNumber(mask);
  if (address === null || net === null || bits === null) return false;
  return ((address & bits) >>> 0) === ((net & bits) >>> 0);
}
function shExpMatch(text, pattern) {
  var expression = String(pattern).replace(/[.+^${}()|[\]\\\/]/g, '\\$&')
                                  .replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp('^' + expression + '$').test(String(text));
}
function alert(message) {}

var __vlmDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __vlmMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN',
                   'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

// The arguments without a trailing "GMT", and whether it was there.
function __vlmRangeArguments(list) {
  var values = Array.prototype.slice.call(list);
  var gmt = values.length > 0 && String(values[values.length - 1]).toUpperCase() === 'GMT';
  if (gmt) values.pop();
  return {values: values, gmt: gmt};
}
function __vlmInRange(start, now, end) {
  return start <= end ? (start <= now && now <= end) : (now >= start || now <= end);
}
function weekdayRange() {
  var range = __vlmRangeArguments(arguments);
  var values = range.values;
  if (values.length < 1 || values.length > 2) return false;
  var first = __vlmDays.indexOf(String(values[0]).toUpperCase());
  var last = values.length === 2 ? __vlmDays.indexOf(String(values[1]).toUpperCase()) : first;
  if (first < 0 || last < 0) return false;
  var now = new Date();
  return __vlmInRange(first, range.gmt ? now.getUTCDay() : now.getDay(), last);
}
// Each argument of dateRange as a field: 'day' 1-31, 'month' 0-11 by name,
// 'year' a number above 31.
function __vlmDateField(value) {
  var month = __vlmMonths.indexOf(String(value).toUpperCase());
  if (month >= 0) return {kind: 'month', value: month};
  var number = parseInt(value, 10);
  if (isNaN(number) || number < 1) return null;
  return number <= 31 ? {kind: 'day', value: number} : {kind: 'year', value: number};
}
function dateRange() {
  var range = __vlmRangeArguments(arguments);
  var fields = [];
  for (var i = 0; i < range.values.length; i++) {
    var field = __vlmDateField(range.values[i]);
    if (field === null) return false;
    fields.push(field);
  }
  var count = fields.length;
  if (count !== 1 && count !== 2 && count !== 4 && count !== 6) return false;
  var date = new Date();
  var now = {
    day: range.gmt ? date.getUTCDate() : date.getDate(),
    month: range.gmt ? date.getUTCMonth() : date.getMonth(),
    year: range.gmt ? date.getUTCFullYear() : date.getFullYear()
  };
  // One comparable number of the fields given, in the order given.
  var half = count === 1 ? fields : fields.slice(0, count / 2);
  var kinds = half.map(function (f) { return f.kind; }).join(' ');
  var weights = {day: 1, month: 32, year: 32 * 12};
  function key(list, source) {
    var total = 0;
    for (var j = 0; j < list.length; j++) {
      total += (source ? source[list[j].kind] : list[j].value) * weights[list[j].kind];
    }
    return total;
  }
  if (count === 1) return now[fields[0].kind] === fields[0].value;
  var second = fields.slice(count / 2);
  if (second.map(function (f) { return f.kind; }).join(' ') !== kinds) return false;
  if (['day', 'month', 'year', 'day month', 'month year', 'day month year'].indexOf(kinds) < 0) {
    return false;
  }
  var start = key(half);
  var end = key(second);
  var today = key(half, now);
  if (kinds.indexOf('year') >= 0) return start <= today && today <= end;
  return __vlmInRange(start, today, end);
}
function timeRange() {
  var range = __vlmRangeArguments(arguments);
  var values = range.values.map(function (v) { return parseInt(v, 10); });
  for (var i = 0; i < values.length; i++) {
    if (isNaN(values[i])) return false;
  }
  var date = new Date();
  var hour = range.gmt ? date.getUTCHours() : date.getHours();
  var minute = range.gmt ? date.getUTCMinutes() : date.getMinutes();
  var second = range.gmt ? date.getUTCSeconds() : date.getSeconds();
  var now = (hour * 60 + minute) * 60 + second;
  switch (values.length) {
    case 1:
      return hour === values[0];
    case 2:
      // From the first hour up to the second (12, 13: noon to one o'clock).
      if (values[0] === values[1]) return hour === values[0];
      return __vlmInRange(values[0] * 3600, now, values[1] * 3600 - 1);
    case 4:
      return __vlmInRange((values[0] * 60 + values[1]) * 60, now,
                          (values[2] * 60 + values[3]) * 60 - 1);
    case 6:
      return __vlmInRange((values[0] * 60 + values[1]) * 60 + values[2], now,
                          (values[3] * 60 + values[4]) * 60 + values[5]);
    default:
      return false;
  }
}
)js";

}  // namespace

// The view refers to a constant literal, so it stays valid for the whole run. When changing the
// ranges, keep their end rules: timeRange(22, 6) compares with 79200 and 21599 seconds, so
// 05:59:59 matches and 06:00:00 does not, while the six-argument form includes its last second.
// The dateRange weights keep fields apart, since a day is at most 31 and a month with its day at
// most 11 * 32 + 31 = 383, below the year's 384. 24 DEC to 6 JAN becomes 376 to 6 and wraps, so 2
// JAN, key 2, matches. Ranges with a year do not wrap.
std::string_view PacFunctionsScript() { return kScript; }

}  // namespace Zerapet::Network
