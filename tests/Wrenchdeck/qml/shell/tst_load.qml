import QtQuick 2.15
import QtTest 1.15

// Every QML file of the service program compiles, and the root page with
// all its pages comes up on each system type without a warning (the runner
// fails on any).
Item {
    id: top
    width: 1280
    height: 800

    TestCase {
        id: tc
        name: "LoadEveryPage"
        when: windowShown

        function test_filesCompile_data() {
            var rows = [];
            var files = testEnv.pageFiles();
            for (var i = 0; i < files.length; ++i)
                rows.push({ tag: files[i].replace(/.*\//, ""), url: files[i] });
            return rows;
        }

        function test_filesCompile(data) {
            var component = Qt.createComponent(data.url);
            compare(component.status, Component.Ready, component.errorString());
        }

        function test_rootPageOnEveryType_data() {
            return [{ tag: "UNKNOWN", type: 0 }, { tag: "OSKAN", type: 1 }, { tag: "ZEMLO", type: 2 },
                    { tag: "ZEMLOGATEWAY", type: 3 }];
        }

        function test_rootPageOnEveryType(data) {
            systemConfig.systemType = data.type;
            var component = Qt.createComponent("qrc:/Wrenchdeck/qml/main.qml");
            var root = component.createObject(top, { width: top.width, height: top.height });
            verify(root !== null);
            wait(100);
            root.destroy();
            wait(0);
            systemConfig.systemType = 1;
        }
    }
}
