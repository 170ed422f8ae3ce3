.pragma library

// The address of a file from its path, each part of the path encoded: a
// name may hold "#", "?", "%" or spaces, which an address would otherwise
// read as its fragment, its query or an escape. A path without a leading
// "/" is taken from the root.
function fileUrl(path) {
    var p = String(path)
    if (p.length === 0)
        return ""
    var parts = p.split("/")
    for (var i = 0; i < parts.length; ++i)
        parts[i] = encodeURIComponent(parts[i])
    var joined = parts.join("/")
    return "file://" + (joined.charAt(0) === "/" ? joined : "/" + joined)
}
