.pragma library
// Colours, margins and button sizes of the service pages.

// Colours
var backgroundColor = "#1d2731";
var pageColor = "#26323e";
var menuBorderColor = "#00AEEF";
var menuFillColor = "#b0505a64";       // translucent grey of the shown menu frame
var titleColor = "#ffffff";
var textColor = "#ffffff";
var textDimColor = "#b8c2cc";
var selectionColor = "#00AEEF";
var alertTextColor = "#ff3030";
var popUpColor = "#f4f6f8";
var popUpTextColor = "#1d2731";
var popUpBorderColor = "#0050a0";
var keyboardColor = "#202a33";
var keyColor = "#46545f";
var keyPressedColor = "#00AEEF";
var keySpecialColor = "#33424f";
var keyTextColor = "#ffffff";
var displayColor = "#ffffff";
var displayTextColor = "#1d2731";
var dialogColor = "#26323e";
var dimColor = "#a0000000";

// Opacity of a disabled control
var disabledOpacity = 0.35;

// Margins and spacing
var margin = 10;
var smallMargin = 5;
var spacing = 10;

// Buttons
var buttonWidth = 108;
var buttonHeight = 96;
var shortButtonHeight = 68;
var smallButtonWidth = 65;
var smallButtonHeight = 68;

// Keyboard keys
var keySize = 55;
var keySpacing = 5;

// Fonts
var fontFamily = "DejaVu Sans";
var fontSizeSmall = 12;
var fontSizeNormal = 16;
var fontSizeLarge = 20;
var fontSizeTitle = 26;

// Page slide
var slideDuration = 250;
