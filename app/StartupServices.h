#pragma once
// Hands the services of the MIDI, resource, network, vector-maths, toolkit
// and platform code to the framework's start-up (see core/Startup.h). The
// process entry calls it first.
void InstallStartupServices();
