/*
 * Holds two fixed texts that describe the same command set from two sides: a flat table keyed by
 * number, and the tree in which the user meets those commands. The tree carries no numbers or
 * icons, so entries with the same caption, such as the several "&Rename" lines, are told apart
 * there only by the submenu they stand in. A caption or shortcut that changes has to change in
 * both texts, while a number or an icon concerns the table alone. Both are raw literals, so every
 * blank, tab and line break between the parentheses is part of the value, and reindenting them
 * alters the text.
 */
#pragma once
// Texts of the main window written out by hand: the registered commands
// (number|caption|shortcut|icon) and the menu bar as it shows with every
// command in its registered state (two blanks per submenu level, "-" a
// separator, a tab before a shortcut).

namespace golden {

// One record per line in ascending number order, with gaps where a number has no record. Every
// record keeps its three bars even when fields are empty, so "9|Save &As...||" still splits into
// four fields, the last two empty, and "33|&Rename|Ctrl+R|" has only its icon empty. The text
// starts right after the opening parenthesis, so there is no blank first line, and it ends with a
// line break after record 190. Records and menu lines don't pair one to one: 83 stands under both
// File and Waveform, 6 with Ctrl+N has no line in the bar, and submenu titles such as "Move &to"
// have no record here.
inline constexpr const char* kCommands = R"(1|Zodover User File||X7U.png
2|Zodover Backup File||X7A.png
3|MODX User File||X7U.png
4|MODX Backup File||X7A.png
6|&New...|Ctrl+N|new.png
7|&Open...|Ctrl+O|open.png
8|&Save|Ctrl+S|save.png
9|Save &As...||
10|&Close||
12|Export User File...||
13|Export Library File...||
15|&Export File Waveforms...||folder_midi.png
16|Export &File Catalog...||
18|Export for Cubase...||
19|Export for Cakewalk...||
20|Export for Digital Performer...||
23|E&xit||
25|&Undo|Ctrl+Z|undo2.png
26|&Redo|Ctrl+Y|redo2.png
28|&Search...|Ctrl+F|search-nv.png
29|Remove Unused Waveforms||
30|Remove Duplicate Waveforms...||
33|&Rename|Ctrl+R|
37|&Initialize||
39|&Favorite||
40|&Rename||
41|Edit &Category||
43|&Copy||copy.png
44|&Paste||paste.png
45|&Delete||delete.png
47|USER||
48|LIB1||
49|LIB2||
50|LIB3||
51|LIB4||
52|LIB5||
53|LIB6||
54|LIB7||
55|LIB8||
57|&Send to Live Sets||
61|&New Waveform||
62|&Rename||
64|Create AWM2 Performances||
65|Create Drum Kit Performance||
67|&Copy||copy.png
68|&Paste||paste.png
69|&Delete||delete.png
71|USER||
72|LIB1||
73|LIB2||
74|LIB3||
75|LIB4||
76|LIB5||
77|LIB6||
78|LIB7||
79|LIB8||
81|&Merge Waveforms||
83|Import &Waveforms...||folder_midi.png
84|Import Single &Cycle Waveforms...||
85|Export Waveforms...||folder_midi.png
89|&Sample Edit...||loopedit.png
90|Keybank Para&meters...||
91|Play|Space|symbol:play
93|&Normalize...||wave_norm.png
94|&Trim||wave_trim.png
95|&Crossfade...||wave_xfade.png
96|Trans&pose...||
97|Convert to &Mono...||
98|Stereo &Invert||
100|&Copy||copy.png
101|&Paste||paste.png
102|&Delete||delete.png
104|Split &Equally||
105|Split &From Roots||
106|Split &To Roots||
107|Split &Around Roots||
108|Split On &Roots||
109|C&hromatic Split||
111|Import &Keybanks...||folder_sound.png
112|E&xport Keybanks...||
117|&Rename||
119|&Copy||copy.png
120|&Paste||paste.png
121|&Delete||delete.png
123|USER||
124|LIB1||
125|LIB2||
126|LIB3||
127|LIB4||
128|LIB5||
129|LIB6||
130|LIB7||
131|LIB8||
137|&Rename||
139|&Copy||copy.png
140|&Paste||paste.png
141|&Delete||delete.png
143|USER||
144|LIB1||
145|LIB2||
146|LIB3||
147|LIB4||
148|LIB5||
149|LIB6||
150|LIB7||
151|LIB8||
156|&Initialize||
158|&Edit||
159|&Rename||
161|&Copy||copy.png
162|&Paste||paste.png
163|&Delete||delete.png
165|USER||
166|LIB1||
167|LIB2||
168|LIB3||
169|LIB4||
170|LIB5||
171|LIB6||
172|LIB7||
173|LIB8||
177|&Appearance...||colors.png
178|&Preferences...||options.png
180|Audio and MIDI &Setup...|Ctrl+M|midi2.png
184|&Manual|F1|
190|&Product Page||
)";

// The bar's own menus (the product and Window menus of the platform stand
// around them and are not part of this text).
inline constexpr const char* kMenuBar = R"(&File
  &New
    Zodover User File
    Zodover Backup File
    MODX User File
    MODX Backup File
  &Open...	Ctrl+O
  &Save	Ctrl+S
  Save &As...
  &Close
  -
  Export User File...
  Export Library File...
  -
  Import &Waveforms...
  Import Single &Cycle Waveforms...
  Import &Keybanks...
  -
  &Export File Waveforms...
  Export &File Catalog...
  Export for &DAW
    Export for Cubase...
    Export for Cakewalk...
    Export for Digital Performer...
  -
  &Recent Files
  -
  E&xit
&Edit
  &Undo	Ctrl+Z
  &Redo	Ctrl+Y
  -
  &Search...	Ctrl+F
  Remove Unused Waveforms
  Remove Duplicate Waveforms...
  -
  &Library
    &Rename	Ctrl+R
  -
  &Waveform
    &New Waveform
    &Rename
    -
    Create AWM2 Performances
    Create Drum Kit Performance
    -
    &Copy
    &Paste
    &Delete
    -
    Move &to
      USER
      LIB1
      LIB2
      LIB3
      LIB4
      LIB5
      LIB6
      LIB7
      LIB8
    -
    &Merge Waveforms
    -
    Import &Waveforms...
    Import Single &Cycle Waveforms...
    Export Waveforms...
  &Keybank
    &Sample Edit...
    Keybank Para&meters...
    Play	Space
    -
    P&rocess
      &Normalize...
      &Trim
      &Crossfade...
      Trans&pose...
      Convert to &Mono...
      Stereo &Invert
    -
    &Copy
    &Paste
    &Delete
    -
    Ke&yboard Split
      Split &Equally
      Split &From Roots
      Split &To Roots
      Split &Around Roots
      Split On &Roots
      C&hromatic Split
    -
    Import &Keybanks...
    E&xport Keybanks...
  &Arpeggio
    &Rename
    -
    &Copy
    &Paste
    &Delete
    -
    Move &to
      USER
      LIB1
      LIB2
      LIB3
      LIB4
      LIB5
      LIB6
      LIB7
      LIB8
  &Curve
    &Rename
    -
    &Copy
    &Paste
    &Delete
    -
    Move &to
      USER
      LIB1
      LIB2
      LIB3
      LIB4
      LIB5
      LIB6
      LIB7
      LIB8
  &Performance
    &Initialize
    -
    &Favorite
    &Rename
    Edit &Category
    -
    &Copy
    &Paste
    &Delete
    -
    Move &to
      USER
      LIB1
      LIB2
      LIB3
      LIB4
      LIB5
      LIB6
      LIB7
      LIB8
    -
    &Send to Live Sets
  Li&ve Set
    &Initialize
    -
    &Edit
    &Rename
    -
    &Copy
    &Paste
    &Delete
    -
    Move &to
      USER
      LIB1
      LIB2
      LIB3
      LIB4
      LIB5
      LIB6
      LIB7
      LIB8
&Setup
  &Appearance...
  &Preferences...
  -
  Audio and MIDI &Setup...	Ctrl+M
&Help
  &Manual	F1
  -
  &Product Page
)";

} // namespace golden
