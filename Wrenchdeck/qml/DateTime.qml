import QtQuick 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/utils.js" as Utils

// "Date & Time Settings": wheels for month, day, year, hour, minute (and
// AM/PM with the 12-hour clock) and the time zone. "Set" moves the system to
// the zone and the time shown, stores the zone as "timezone" and re-arms the
// screen-sleep schedule on the new clock.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Date & Time Settings") + qenTranslations.languageBinder

    // "24" or "12", read from "timeFormat" on every showing.
    property string clockFormat: "24"
    readonly property bool twelveHour: clockFormat === "12"

    onShowMenuChanged: if (showMenu) load()

    // The wheels' own widths; on a page narrower than they need (the
    // gateway's screen) they and their texts shrink alike to its width.
    readonly property int wheelsWidth: 170 + 80 + 110 + 80 + 80 + (twelveHour ? 80 : 0) + 260
    readonly property int wheelGaps: 2 * Style.margin + (twelveHour ? 8 : 7) * Style.spacing
    readonly property real wheelFit: width > 0 ? Math.min(1, (width - 4 * Style.margin - wheelGaps) / wheelsWidth) : 1

    function fitted(size) {
        return Math.floor(size * wheelFit);
    }

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function range(first, last) {
        var list = [];
        for (var i = first; i <= last; ++i)
            list.push(String(i));
        return list;
    }

    function load() {
        clockFormat = qenTableDictionary.getDictionaryValue("timeFormat") === "12" ? "12" : "24";
        monthWheel.model = setting.getMonthNames();
        dayWheel.model = range(1, 31);
        yearWheel.model = range(2000, 2034);
        minuteWheel.model = range(0, 59);
        hourWheel.model = twelveHour ? range(1, 12) : range(0, 23);
        ampmWheel.model = ["AM", "PM"];
        zoneWheel.model = controller.zones;
        showPresent();
        showSetting();
    }

    // The wheels on the present time and the system's zone.
    function showPresent() {
        Date.timeZoneUpdated();
        var now = new Date();
        monthWheel.setCurrentText(monthWheel.getTextAt(now.getMonth()));
        dayWheel.setCurrentText(String(now.getDate()));
        yearWheel.setCurrentText(String(now.getFullYear()));
        minuteWheel.setCurrentText(String(now.getMinutes()));
        var hour = now.getHours();
        if (twelveHour) {
            ampmWheel.setCurrentText(hour < 12 ? "AM" : "PM");
            if (hour === 0)
                hour = 12;
            else if (hour > 12)
                hour -= 12;
        }
        hourWheel.setCurrentText(String(hour));
        zoneWheel.setCurrentText(controller.systemZone);
        setButton.enabled = false;
    }

    // The hour of the wheels on the 24-hour clock.
    function hour24() {
        var hour = parseInt(hourWheel.getCurrentText(), 10);
        if (twelveHour) {
            var pm = ampmWheel.getCurrentText() === "PM";
            if (!pm && hour === 12)
                hour = 0;
            else if (pm && hour < 12)
                hour += 12;
        }
        return hour;
    }

    // While a setting runs (also one from an earlier showing) the page says
    // so; a Set meanwhile starts nothing.
    function showSetting() {
        if (controller.busy)
            settingMessage = msgPopUp.showMessage(tr("Setting date and time"), 0);
    }

    function set() {
        if (controller.busy) {
            showSetting();
            return false;
        }
        var hour = hour24();
        var zone = zoneWheel.getCurrentText();
        // The zone is stored before the system is moved: a refused write
        // leaves zone, date and time as they are.
        if (!page.stored(qenTableDictionary.setDictionaryValue("timezone", zone)))
            return false;
        if (!controller.setTime(yearWheel.getCurrentText(),
                                Utils.twoDigits(monthWheel.getCurrentIndex() + 1),
                                Utils.twoDigits(parseInt(dayWheel.getCurrentText(), 10)),
                                Utils.twoDigits(hour),
                                Utils.twoDigits(parseInt(minuteWheel.getCurrentText(), 10)),
                                zone))
            return false;
        // The commands run on while the screen goes on; timeSet ends it.
        settingShowing = page.showing;
        showSetting();
        return true;
    }

    // The message shown while the clock is set (msgPopUp's token), and the
    // showing of the page that began the setting.
    property int settingMessage: 0
    property int settingShowing: -1

    function timeSet(ok) {
        msgPopUp.hideMessageOf(settingMessage);
        settingMessage = 0;
        // Only the showing that began it closes; one opened since stays and
        // shows the clock as it is now.
        var here = page.showMenu && page.showing === settingShowing;
        if (!here)
            console.log(ok ? "Date and time set after the page was left" : "Date and time not set");
        if (!ok) {
            if (!page.showMenu)
                return;
            msgPopUp.showMessage(tr("Setting Time/Date Failed - Invalid Date"), 0, true);
            return;
        }
        setButton.enabled = false;
        if (qenTableDictionary.getDictionaryValue("sleepModeEnabled") === "true") {
            qenTime.onSleepModeChange(true,
                                      Utils.timeTextTo24(qenTableDictionary.getDictionaryValue("sleepStartTime")),
                                      Utils.timeTextTo24(qenTableDictionary.getDictionaryValue("sleepEndTime")));
        }
        msgPopUp.showMessage(tr("Save successful"));
        if (here)
            page.exitMenu();
        else if (page.showMenu)
            showPresent();
    }

    QMLDateTimeController {
        id: controller
        objectName: "dateTimeController"
        onTimeSet: page.timeSet(succeeded)
    }

    Timer {
        interval: 1000
        repeat: true
        running: page.showMenu
        triggeredOnStart: true
        onTriggered: page.setRootTitle(setting.formatDateTime(new Date(), "dddd MMM dd yyyy, h:m"))
    }

    Row {
        x: 2 * Style.margin
        y: 2 * Style.margin
        spacing: Style.spacing

        Widget_ScrollWheel2 {
            id: monthWheel
            objectName: "monthWheel"
            scroll_width: page.fitted(170)
            scroll_font_pointsize: page.fitted(16)
            onScrolled: setButton.enabled = true
        }
        Widget_ScrollWheel2 {
            id: dayWheel
            objectName: "dayWheel"
            scroll_width: page.fitted(80)
            scroll_font_pointsize: page.fitted(24)
            onScrolled: setButton.enabled = true
        }
        Widget_ScrollWheel2 {
            id: yearWheel
            objectName: "yearWheel"
            scroll_width: page.fitted(110)
            scroll_font_pointsize: page.fitted(24)
            onScrolled: setButton.enabled = true
        }
        Item { width: Style.margin; height: 1 }
        Widget_ScrollWheel2 {
            id: hourWheel
            objectName: "hourWheel"
            scroll_width: page.fitted(80)
            scroll_font_pointsize: page.fitted(24)
            onScrolled: setButton.enabled = true
        }
        Widget_ScrollWheel2 {
            id: minuteWheel
            objectName: "minuteWheel"
            scroll_width: page.fitted(80)
            scroll_font_pointsize: page.fitted(24)
            onScrolled: setButton.enabled = true
        }
        Widget_ScrollWheel2 {
            id: ampmWheel
            objectName: "ampmWheel"
            scroll_width: page.fitted(80)
            scroll_font_pointsize: page.fitted(24)
            visible: page.twelveHour
            onScrolled: setButton.enabled = true
        }
        Item { width: Style.margin; height: 1 }
        Widget_ScrollWheel2 {
            id: zoneWheel
            objectName: "zoneWheel"
            scroll_width: page.fitted(260)
            scroll_font_pointsize: page.fitted(14)
            onScrolled: setButton.enabled = true
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            id: setButton
            objectName: "setButton"
            enabled: false
            text: qenTranslations.lookUp("Set") + qenTranslations.languageBinder
            onClicked: page.set()
        }
        Widget_Quenco_Button2 {
            objectName: "resetButton"
            text: qenTranslations.lookUp("Reset") + qenTranslations.languageBinder
            onClicked: page.showPresent()
        }
        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
