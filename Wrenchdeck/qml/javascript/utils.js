.pragma library
// Number masks and time helpers of the service pages.

// The text of a number field after an edit: not a number gives 0, the value
// is clipped to [min, max] and cut to `decimals` decimal places (0: none).
function numberMask(text, min, max, decimals) {
    var value = Number(String(text).trim());
    if (isNaN(value))
        value = 0;
    if (min !== undefined && value < min)
        value = min;
    if (max !== undefined && value > max)
        value = max;
    var places = decimals === undefined ? 0 : decimals;
    var factor = Math.pow(10, places);
    value = Math.trunc(value * factor) / factor;
    return places > 0 ? value.toFixed(places) : String(value);
}

// Only the digits of `text`; `emptyValue` when none is left.
function digitsOnly(text, emptyValue) {
    var digits = String(text).replace(/[^0-9]/g, "");
    if (digits.length === 0)
        return emptyValue === undefined ? "" : emptyValue;
    return digits;
}

function twoDigits(n) {
    return n < 10 ? "0" + n : String(n);
}

// Slider position (0 to 47, one step per 30 minutes from midnight) to the
// text shown for it: "07:30 AM" / "07:00 PM" with timeFormat "12", "07:30" /
// "19:00" otherwise. Midnight is "12:00 AM", noon "12:00 PM".
function positionToTimeText(position, timeFormat) {
    var p = Math.max(0, Math.min(47, Math.round(position)));
    var hour = Math.floor(p / 2);
    var minutes = (p % 2) ? "30" : "00";
    if (String(timeFormat) === "12") {
        var suffix = hour < 12 ? " AM" : " PM";
        var h12 = hour % 12;
        if (h12 === 0)
            h12 = 12;
        return twoDigits(h12) + ":" + minutes + suffix;
    }
    return twoDigits(hour) + ":" + minutes;
}

// A stored time text ("7:30 PM", "12:00 AM", "19:30") to its slider
// position. With "AM" hour 12 gives 0, with "PM" hour 12 gives 24 and other
// hours h give 2h + 24; without a suffix it is a 24-hour time (2h). Minutes
// "30" add one step. A text that is no time gives 0.
function timeTextToPosition(text) {
    var t = String(text).trim();
    var m = /^(\d{1,2}):(\d{1,2})\s*(AM|PM)?$/i.exec(t);
    if (!m)
        return 0;
    var hour = parseInt(m[1], 10);
    var suffix = m[3] ? m[3].toUpperCase() : "";
    var position;
    if (suffix === "AM")
        position = hour === 12 ? 0 : 2 * hour;
    else if (suffix === "PM")
        position = hour === 12 ? 24 : 2 * hour + 24;
    else
        position = 2 * hour;
    if (parseInt(m[2], 10) === 30)
        position += 1;
    return Math.max(0, Math.min(47, position));
}

// A shown time text to the 24-hour "hour:minute" text of the sleep schedule,
// both without leading zeros: "07:30 PM" -> "19:30", "07:00 PM" -> "19:0",
// "12:00 AM" -> "0:0", "07:30" -> "7:30". A text that is no time gives "".
function timeTextTo24(text) {
    var m = /^(\d{1,2}):(\d{1,2})\s*(AM|PM)?$/i.exec(String(text).trim());
    if (!m)
        return "";
    var hour = parseInt(m[1], 10);
    var minute = parseInt(m[2], 10);
    var suffix = m[3] ? m[3].toUpperCase() : "";
    if (suffix === "PM" && hour !== 12)
        hour += 12;
    else if (suffix === "AM" && hour === 12)
        hour = 0;
    return hour + ":" + minute;
}
