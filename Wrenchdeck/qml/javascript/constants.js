.pragma library
// Values shared by the service pages.

// Access levels of the service menu
var NO_ACCESS = 0;
var OPERATOR_ACCESS = 1;
var MANAGER_ACCESS = 2;
var TECHNICIAN_ACCESS = 3;
var ENGINEERING_ACCESS = 10;

// System types (the values of SystemType)
var SYSTEM_UNKNOWN = 0;
var SYSTEM_OSKAN = 1;
var SYSTEM_ZEMLO = 2;
var SYSTEM_ZEMLOGATEWAY = 3;
var SYSTEM_TALVO = 4;

// Keyboard modes of Widget_Keyboard
var KEYBOARD_ALPHA_NUMERIC = "ALPHA_NUMERIC";
var KEYBOARD_ALPHA_NUMERIC_URL = "ALPHA_NUMERIC_URL";
var KEYBOARD_NUMERIC = "NUMERIC";
var KEYBOARD_PASSWORD = "PASSWORD";

// Pop-up durations (ms); 0 keeps a message until it is closed
var POPUP_DEFAULT_MS = 2000;
var POPUP_LONG_MS = 5000;
var POPUP_UNTIL_CLOSED = 0;

// Time formats (settings key timeFormat)
var TIME_FORMAT_12 = "12";
var TIME_FORMAT_24 = "24";

// The day in slider steps: 48 steps of 30 minutes
var DAY_STEPS = 48;
var MINUTES_PER_STEP = 30;
