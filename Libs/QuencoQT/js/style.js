.pragma library
// Colours, fonts and sizes of the shared widget library. The service
// program's pages have their own style script beside them
// (Wrenchdeck/qml/javascript/style.js); this one serves the widgets only.

// Colours
var backgroundColor = "#1d2731";
var panelColor = "#26323e";
var panelBorderColor = "#5b6b7a";
var buttonColor = "#33424f";
var buttonPressedColor = "#1b2530";
var buttonBorderColor = "#7a8a99";
var selectionColor = "#00AEEF";
var textColor = "#ffffff";
var textDimColor = "#b8c2cc";
var textDarkColor = "#1d2731";
var listColor = "#f0f0f0";
var listAlternateColor = "#e2e6ea";
var listTextColor = "#1d2731";
var listSelectedColor = "#00AEEF";
var listPressedColor = "#9fdcf5";
var warningColor = "#d7263d";
var okColor = "#2fb344";
var trashColorA = "#d7263d";
var trashColorB = "#7a1420";

// Opacity of a disabled widget
var disabledOpacity = 0.35;

// Fonts
var fontFamily = "DejaVu Sans";
var fontSizeSmall = 12;
var fontSizeNormal = 16;
var fontSizeLarge = 20;
var fontSizeTitle = 22;

// Buttons (pixels)
var buttonWidth = 108;
var buttonHeight = 96;
var shortButtonHeight = 68;
var smallButtonWidth = 65;
var smallButtonHeight = 68;
var buttonRadius = 6;

// Lists
var comboItemHeight = 35;
var comboDropDownMaxHeight = 205;
var listItemHeight = 40;

// Frames
var containerRadius = 8;
var containerBorderWidth = 2;
var margin = 10;
