// An empty canvas to write in with a pen, a mouse or a finger.
//
//   kelmpen-host examples/write.js [pen type]
//
// The window stays open until it is closed; resize it as you like, the
// canvas fills it. Each stroke prints one line: its number, its points, and
// where it began and ended.

var PEN_TYPES = [
    [1, "Chinese brush pen"], [11, "Chinese fill pen"], [12, "track pen"], [13, "speed pen"], [14, "glint pen"],
    [22, "hard pen"], [23, "pencil"], [26, "brush"], [27, "pastel"], [28, "calligraphy"], [29, "modelling"],
    [30, "knife"], [31, "beam light"], [32, "water colour"], [101, "eraser"],
];

function penName(type) {
    for (var i = 0; i < PEN_TYPES.length; i++) {
        if (PEN_TYPES[i][0] === type) return PEN_TYPES[i][1];
    }
    return null;
}

var type = host.args.length > 0 ? Number(host.args[0]) : 1;
if (penName(type) === null) {
    print("write.js: unknown pen type " + host.args[0] + "; the pen types are:");
    PEN_TYPES.forEach(function (entry) { print("  " + entry[0] + "  " + entry[1]); });
    host.exit(2);
}
control.SelectPen(type);
print("writing with pen type " + type + " (" + penName(type) + ")");

var strokes = 0;
var points = 0;
var from = null;
host.on("OnTouch", function (status, x, y) {
    if (status === 1) {
        points = 1;
        from = x + "," + y;
    } else if (status === 0) {
        points++;
    } else if (status === 2 && from !== null) {
        strokes++;
        print("stroke " + strokes + ": " + points + " points from " + from + " to " + x + "," + y);
        from = null;
    }
});
host.on("OnStrokeFinished", function () {});
