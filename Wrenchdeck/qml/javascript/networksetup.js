.pragma library
// Rules of the network set-up pages, kept apart from the pages so that they
// can be checked on their own.

// Every character other than a digit or "." is removed from an address text.
function filterAddress(text) {
    return String(text === undefined || text === null ? "" : text).replace(/[^0-9.]/g, "");
}

// An address as typed, for the save: only the blanks around it go. Any other
// character stays, so that the save refuses it rather than sending the
// address that the digits left would make ("1,0.0.0.5" is not 10.0.0.5).
function typedAddress(text) {
    return String(text === undefined || text === null ? "" : text).trim();
}

// The netmask and gateway guessed from a typed IP address: the filtered text
// split at ".", missing parts counted as "0", extra parts cut off; with all
// four parts non-empty {netmask: "255.255.255.0", gateway: first three parts
// + ".1"}, else null (nothing to guess).
function guessFromIp(text) {
    var parts = filterAddress(text).split(".");
    while (parts.length < 4)
        parts.push("0");
    parts = parts.slice(0, 4);
    for (var i = 0; i < 4; ++i) {
        if (parts[i] === "")
            return null;
    }
    return { netmask: "255.255.255.0", gateway: parts.slice(0, 3).join(".") + ".1" };
}

// Signal bars: the score of a strength in percent, and bar i's (0 to 4)
// colour and height.
function signalScore(strength) {
    return Math.round(Number(strength) / 20.0);
}

function barColor(index, score) {
    if (index > score)
        return "#A3A3A3";
    if (score >= 3)
        return "#11AF11";
    if (score >= 1)
        return "#AF9211";
    return "#AF1111";
}

function barHeight(index) {
    return 35 * (index + 1) / 6;
}

// The security column of a row: picture file and text.
function securityIcon(encryptionSupported, passwordRequired) {
    if (!encryptionSupported)
        return "dialog-cancel-32x32.png";
    return passwordRequired ? "document-encrypt-32x32.png" : "document-decrypt-32x32.png";
}

function securityText(encryptionSupported, passwordRequired) {
    if (!encryptionSupported)
        return "Unsupported";
    return passwordRequired ? "Secure" : "Unsecure";
}

// Text from outside (a network name heard over the air, an address) made
// safe to put into rich text: shown as it is, never read as markup.
function escapeHtml(text) {
    return String(text === undefined || text === null ? "" : text)
        .replace(/&/g, "&amp;")
        .replace(/</g, "&lt;")
        .replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;")
        .replace(/'/g, "&#39;");
}
