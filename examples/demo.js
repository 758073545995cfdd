// The pen control's demo: a regular-script character written stroke by
// stroke with the track pen, which redraws each stroke calligraphically, and
// its pen track saved; a stroke of the Chinese brush pen and two paint tools
// beside it, and the picture saved; the track played back in a fresh control.
//
//   kelmpen-host examples/demo.js [output folder]

var out = host.args.length > 0 ? host.args[0] + "/" : "";
var track = out + "demo.zvpt", picture = out + "demo.png", snapshot = out + "demo-snapshot.png";

// What a step gave, or the demo stops there: the host then exits non-zero
// rather than report success for a demo that left nothing.
function check(ok, step, doing, path) {
    if (ok) return ok;
    var hint = host.args.length > 0 && host.args[0].charAt(0) === "-" ?
        " (the host's options go before the script; what follows it is the output folder)" : "";
    throw new Error(step + " could not " + doing + " " + path + hint);
}

var PEN_CHINESE = 1, PEN_TRACK = 12, TOOL_BRUSH = 26, TOOL_WATERCOLOR = 32;

// In a window the strokes are written at the hand's pace, to be watched;
// headless they arrive at once. The control sees the same times either way,
// so the ink is the same.
var pace = {fast: !host.onScreen};

// Samples along straight pieces or a quadratic curve through three corners,
// about every 2.5 pixels and 6 ms apart: unhurried writing.
function sampled(corners, curved, pressure) {
    var dense = [];
    if (curved) {
        var a = corners[0], c = corners[1], b = corners[2];
        for (var i = 0; i <= 400; i++) {
            var t = i / 400, u = 1 - t;
            dense.push([u * u * a[0] + 2 * u * t * c[0] + t * t * b[0],
                        u * u * a[1] + 2 * u * t * c[1] + t * t * b[1]]);
        }
    } else {
        for (var k = 1; k < corners.length; k++) {
            var p = corners[k - 1], q = corners[k];
            for (var j = (k === 1 ? 0 : 1); j <= 200; j++) {
                var s = j / 200;
                dense.push([p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1])]);
            }
        }
    }
    var points = [[dense[0][0], dense[0][1], pressure ? pressure(0) : -1, 0]];
    var since = 0;
    for (var n = 1; n < dense.length; n++) {
        since += Math.hypot(dense[n][0] - dense[n - 1][0], dense[n][1] - dense[n - 1][1]);
        if (since >= 2.5 || n + 1 === dense.length) {
            points.push([dense[n][0], dense[n][1], pressure ? pressure(n / (dense.length - 1)) : -1, 6]);
            since = 0;
        }
    }
    return points;
}

var strokes = 0;
var touches = 0;
host.on("OnTouch", function (status, x, y) {
    touches++;
    if (status === 1) print("  pen down at", x, y);
    if (status === 2) print("  pen up at", x, y, "after", touches, "touches");
    if (status !== 0) touches = status === 2 ? 0 : touches;
});
host.on("OnStrokeFinished", function () {
    strokes++;
    print("  stroke", strokes, "finished");
});

// 木, in a 300-pixel box: the horizontal, the vertical, the falling-left
// stroke and the falling-right stroke, in their order.
var character = [
    {name: "horizontal", corners: [[70, 200], [330, 188]], curved: false},
    {name: "vertical", corners: [[198, 80], [201, 450]], curved: false},
    {name: "falling left", corners: [[192, 212], [160, 330], [60, 400]], curved: true},
    {name: "falling right", corners: [[208, 214], [250, 320], [345, 380]], curved: true},
];

print("track pen: writing 木");
control.SelectPen(PEN_TRACK);
character.forEach(function (stroke) {
    print(" ", stroke.name);
    host.pen(sampled(stroke.corners, stroke.curved), pace);
});
// A track file keeps each pen's settings but not which pen drew: its strokes
// are redrawn with the pen the player has selected. So the track is saved
// while it holds the character alone.
print("SaveFile", track, check(control.SaveFile(track), "SaveFile", "write", track));

print("Chinese brush pen");
control.SelectPen(PEN_CHINESE);
host.pen(sampled([[440, 110], [600, 60], [760, 150]], true, function (t) { return 0.3 + 0.6 * Math.sin(Math.PI * t); }),
         pace);

print("paint tools");
control.SelectPen(TOOL_BRUSH);
control.PenColor = 0xFF1E5AA8;
host.pen(sampled([[440, 260], [600, 340], [760, 250]], true, function (t) { return 0.5 + 0.4 * Math.sin(Math.PI * t); }),
         pace);
control.SelectPen(TOOL_WATERCOLOR);
control.PenColor = 0xFFC0392B;
host.pen(sampled([[440, 430], [600, 360], [760, 450]], true, function (t) { return 0.6; }), pace);

print("strokes:", control.ListStrokeId());
print("SaveImage", picture,
      check(control.SaveImage(0, 0, 0, 0, 1, 0, picture), "SaveImage", "write", picture));

print("playing the pen track back in a fresh control");
var player = host.createControl();
control = null;  // the writing control goes; the player takes its place
var status = -1;
host.on("OnTrackPlayStatusChanged", function (newStatus) {
    status = newStatus;
    print("  play status", ["stopped", "playing", "paused"][newStatus] || newStatus);
});
host.on("OnTrackPlayProgressChanged", function (progress) { print("  progress", progress + "%"); });
player.SelectPen(PEN_TRACK);
print("OpenFile", check(player.OpenFile(track), "OpenFile", "open", track));
player.TrackPlay();
if (!host.wait(function () { return status === 0; }, 60000)) {
    throw new Error("TrackPlay did not play " + track + " to its end within 60 s");
}
print("snapshot", snapshot, check(host.snapshot(snapshot), "snapshot", "write", snapshot));
