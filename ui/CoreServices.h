#pragma once
// Connects the framework core's replaceable services to the toolkit: the
// error box of a failed document load or save goes to error(), and undo and
// redo show the busy cursor through WaitCursor. Called once at start-up,
// before the first document is opened.
void InstallCoreServices();
