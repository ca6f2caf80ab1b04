/*
 * Declares the controller part of the dump, run on a borrowed host.
 */
#pragma once
class HxHost;
void DumpController(HxHost& host);
