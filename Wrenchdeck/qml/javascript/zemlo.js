.pragma library
// Names of the controller's states, errors and merchandiser codes for the
// controller pages. Each name is a key of the translations table; the pages
// translate it.

// System states (ZEMLO_SYS_STATE_ENUM)
var sysStateNames = {
    0: "Unknown", 1: "Stopped", 2: "Error", 3: "Off", 4: "Sleeping", 5: "Waking Up",
    6: "Auto Defrost", 7: "Debug", 8: "Running", 20: "Preparing For Sleep", 21: "Motor Calibration"
};

// Barrel states (ZEMLO_BARREL_STATE_ENUM)
var barrelStateNames = {
    "-1": "Unknown", 0: "Off", 1: "Cool", 2: "Spin", 3: "Auto Defrost", 4: "Error",
    5: "Supply Error", 6: "Purge", 7: "Fill", 8: "Run", 10: "Startup", 11: "Brix",
    12: "Motor Calibration"
};

// Barrel errors come in groups of four (barrel 1 to 4) from the first code.
var barrelErrorGroups = [
    [0, "Hot Gas"], [4, "Hot Barrel"], [8, "Motor Control Failure"], [19, "Motor Power"],
    [23, "Refrigeration"], [27, "Out Of Temperature"], [31, "Motor Stall"], [35, "Meter Failure"],
    [39, "No Motor"], [43, "Fill Error"], [49, "Syrup Out"], [54, "Factory Calibration"]
];

var systemErrorNames = {
    12: "Motor EEPROM", 13: "High Voltage", 14: "Low Voltage", 15: "Compressor High Pressure",
    16: "Thermal Cut-Out Open", 17: "Unused Error 17", 18: "Unused Error 18", 47: "Water Out",
    48: "CO2 Out", 53: "Real-Time Clock", 58: "I/O Board Communication",
    59: "Motor Board Communication", 60: "Status Board Communication",
    256: "No Answer From Controller"
};

// An error code as { name, barrel }: barrel 1 to 4 for a barrel error, 0 for
// a system error; an unknown code gets the name "Unknown Error".
function errorInfo(code) {
    for (var i = 0; i < barrelErrorGroups.length; ++i) {
        var first = barrelErrorGroups[i][0];
        if (code >= first && code < first + 4)
            return { name: barrelErrorGroups[i][1], barrel: code - first + 1 };
    }
    if (systemErrorNames[code] !== undefined)
        return { name: systemErrorNames[code], barrel: 0 };
    return { name: "Unknown Error", barrel: 0 };
}

function sysStateName(state) {
    var name = sysStateNames[state];
    return name === undefined ? "Unknown" : name;
}

function barrelStateName(state) {
    var name = barrelStateNames[state];
    return name === undefined ? "Unknown" : name;
}

// Merchandiser codes offered by the demonstration mode: [code, name], every
// code of MERCH_SYS_STAT_ENUM and MERCH_BRL_STAT_ENUM but "unknown" and the
// enhanced-status markers.
var merchSystemCodes = [
    [8, "Running"], [1, "Stopped"], [2, "Error"], [3, "Off"], [4, "Sleeping"], [5, "Waking Up"],
    [6, "Auto Defrost"], [7, "Debug"], [257, "Preparing For Sleep"], [258, "Calibrating"],
    [259, "Communication Error"], [260, "Motor EEPROM"], [261, "High Voltage"], [262, "Low Voltage"],
    [263, "Compressor High Pressure"], [264, "Thermal Cut-Out Open"], [265, "Water Out"],
    [266, "CO2 Out"], [267, "Real-Time Clock"], [268, "I/O Board Communication"],
    [269, "Motor Board Communication"], [270, "Status Board Communication"]
];

var merchBarrelCodes = [
    [8, "Run"], [0, "Off"], [1, "Cool"], [2, "Spin"], [3, "Defrost"], [4, "Error"],
    [5, "Supply Error"], [6, "Purge"], [7, "Fill"], [10, "Startup"], [11, "Brix"],
    [257, "Calibrating"], [258, "Hot Gas"], [259, "Hot Barrel"], [260, "Motor Control Failure"],
    [261, "Motor Power"], [262, "Refrigeration"], [263, "Out Of Temperature"], [264, "Motor Stall"],
    [265, "Meter Failure"], [266, "No Motor"], [267, "Fill Error"], [268, "Syrup Out"],
    [269, "Factory Calibration"]
];

var MSS_OFF_MODE = 3;
var MBS_BRL_OFF = 0;

// The seven barrel functions of the controller-system page: the method of
// zemloCon, its name and the texts of its two buttons. The board switches
// some functions with one key that toggles them; for those, `states` holds
// the barrel states (ZEMLO_BARREL_STATE_ENUM) in which the function is on.
var barrelFunctions = [
    { method: "setBarrelOn", name: "Barrel", on: "On", off: "Off" },
    { method: "setDefrostOn", name: "Defrost", on: "On", off: "Off", states: [3] },
    { method: "setSpinOn", name: "Spin", on: "On", off: "Off", states: [2, 12] },
    { method: "setPurgeOn", name: "Purge", on: "On", off: "Off", states: [6] },
    { method: "setFillOn", name: "Fill", on: "On", off: "Off", states: [7] },
    { method: "setBrixOn", name: "Brix", on: "On", off: "Off" },
    { method: "calMotor", name: "Motor Calibration", on: "Start", off: "Stop" }
];

// The file URL of an absolute path, each path segment encoded, so that
// spaces, quotes, "#", "?" and non-ASCII letters stay part of the name.
function fileUrl(path) {
    var p = String(path);
    if (p.length === 0)
        return "";
    var parts = p.split("/");
    for (var i = 0; i < parts.length; ++i)
        parts[i] = encodeURIComponent(parts[i]);
    var joined = parts.join("/");
    return "file://" + (joined.charAt(0) === "/" ? joined : "/" + joined);
}

function folderOf(path) {
    var p = String(path);
    var i = p.lastIndexOf("/");
    return i <= 0 ? "/" : p.substring(0, i);
}

function fileNameOf(path) {
    var p = String(path);
    return p.substring(p.lastIndexOf("/") + 1);
}

// A file name as a wildcard pattern that matches only itself.
function wildcardLiteral(name) {
    return String(name).replace(/[\[\]*?]/g, function (c) { return "[" + c + "]"; });
}

// The barrel numbers held in a `position` text ("13" -> [1, 3]).
function positions(text) {
    var list = [];
    var t = text === null || text === undefined ? "" : String(text);
    for (var i = 0; i < t.length; ++i) {
        var n = parseInt(t.charAt(i), 10);
        if (!isNaN(n) && n > 0 && list.indexOf(n) < 0)
            list.push(n);
    }
    list.sort();
    return list;
}
