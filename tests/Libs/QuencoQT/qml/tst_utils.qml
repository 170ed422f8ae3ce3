import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml/javascript/utils.js" as Utils

// Number masks and time helpers of the pages' script.
TestCase {
    name: "Utils"

    function test_numberMask_data() {
        return [
            { tag: "plain", text: "12", out: "12" },
            { tag: "not a number", text: "abc", out: "0" },
            { tag: "above", text: "150", out: "100" },
            { tag: "below", text: "-5", out: "0" },
            { tag: "decimals cut", text: "12.9", out: "12" },
            { tag: "empty", text: "", out: "0" }
        ];
    }
    function test_numberMask(data) {
        compare(Utils.numberMask(data.text, 0, 100, 0), data.out);
    }

    function test_digitsOnly() {
        compare(Utils.digitsOnly("12a3-4", "0"), "1234");
        compare(Utils.digitsOnly("", "0"), "0");
        compare(Utils.digitsOnly("abc", "0"), "0");
    }

    function test_positionToTimeText_data() {
        return [
            { tag: "0/12", p: 0, f: "12", out: "12:00 AM" },
            { tag: "15/12", p: 15, f: "12", out: "07:30 AM" },
            { tag: "24/12", p: 24, f: "12", out: "12:00 PM" },
            { tag: "38/12", p: 38, f: "12", out: "07:00 PM" },
            { tag: "47/12", p: 47, f: "12", out: "11:30 PM" },
            { tag: "0/24", p: 0, f: "24", out: "00:00" },
            { tag: "15/24", p: 15, f: "24", out: "07:30" },
            { tag: "38/24", p: 38, f: "24", out: "19:00" }
        ];
    }
    function test_positionToTimeText(data) {
        compare(Utils.positionToTimeText(data.p, data.f), data.out);
    }

    function test_timeTextToPosition_data() {
        return [
            { tag: "12 AM", text: "12:00 AM", p: 0 },
            { tag: "12:30 AM", text: "12:30 AM", p: 1 },
            { tag: "7:30 AM", text: "07:30 AM", p: 15 },
            { tag: "12 PM", text: "12:00 PM", p: 24 },
            { tag: "7 PM", text: "07:00 PM", p: 38 },
            { tag: "11:30 PM", text: "11:30 PM", p: 47 },
            { tag: "24h", text: "19:30", p: 39 },
            { tag: "garbage", text: "later", p: 0 }
        ];
    }
    function test_timeTextToPosition(data) {
        compare(Utils.timeTextToPosition(data.text), data.p);
    }

    function test_roundTrip() {
        for (var p = 0; p < 48; ++p) {
            compare(Utils.timeTextToPosition(Utils.positionToTimeText(p, "12")), p);
            compare(Utils.timeTextToPosition(Utils.positionToTimeText(p, "24")), p);
        }
    }

    function test_timeTextTo24() {
        compare(Utils.timeTextTo24("07:30 PM"), "19:30");
        compare(Utils.timeTextTo24("07:00 PM"), "19:0");
        compare(Utils.timeTextTo24("12:00 AM"), "0:0");
        compare(Utils.timeTextTo24("12:30 PM"), "12:30");
        compare(Utils.timeTextTo24("07:30"), "7:30");
        compare(Utils.timeTextTo24(""), "");
    }
}
