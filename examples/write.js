// An empty canvas to write in with a pen, a mouse or a finger.
//
//   kelmpen-host examples/write.js [pen type]
//
// Pen types: 1 Chinese brush pen (the default), 11 Chinese fill pen, 12 track
// pen, 13 speed pen, 14 glint pen; the paint tools 22 hard pen, 23 pencil,
// 26 brush, 27 pastel, 28 calligraphy, 29 modelling, 30 knife, 31 beam light,
// 32 water colour; 101 eraser. The window stays open until it is closed; the
// host prints the control's events as they come.

var type = host.args.length > 0 ? Number(host.args[0]) : 1;
if (!(type > 0)) {
    print("write.js: the pen type must be a number, not", host.args[0]);
    host.exit(2);
}
control.SelectPen(type);
print("writing with pen type", type);
