// A stopwatch: start() remembers the current time, elapsed() gives the
// milliseconds since then (0 when not running) and stops it.
function Time(type) {
    this.type = type
    this.startDate = null
    this.running = false
}

Time.prototype.start = function () {
    this.startDate = new Date()
    this.running = true
}

Time.prototype.elapsed = function () {
    if (!this.running)
        return 0
    this.running = false
    return new Date().getTime() - this.startDate.getTime()
}
