import QtQuick 2.15
import QtTest 1.15

// Every widget file of the library loads, shows for a few frames and goes
// away again without an error (the runner fails on any warning).
Item {
    id: root
    width: 1280
    height: 800
    property string title: ""

    TestCase {
        name: "LoadEveryWidget"
        when: windowShown

        function test_widgetFilesAreFound() {
            var files = testFiles.widgetFiles;
            verify(files.length >= 30, "found " + files.length + " widget files");
            verify(files.indexOf("qrc:/Wrenchdeck/qml/Widget_MenuPage.qml") >= 0);
            verify(files.indexOf("qrc:/Libs/QuencoQT/qml/Widget_Quenco_Button2.qml") >= 0);
        }

        function test_loadEach_data() {
            var rows = [];
            var files = testFiles.widgetFiles;
            for (var i = 0; i < files.length; ++i)
                rows.push({ tag: files[i].replace(/.*\//, ""), url: files[i] });
            return rows;
        }

        function test_loadEach(data) {
            var component = Qt.createComponent(data.url);
            compare(component.status, Component.Ready, component.errorString());
            var object = component.createObject(root);
            verify(object !== null, "created " + data.tag);
            object.visible = true;
            wait(50);
            object.destroy();
            wait(0);
        }
    }
}
