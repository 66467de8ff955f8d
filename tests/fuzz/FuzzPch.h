// Precompiled header of the fuzz build: the Qt Core headers the parsers use.
#pragma once
#ifdef __cplusplus
#include <QtCore/QtCore>
#include <string>
#include <vector>
#include <memory>
#include <functional>
#endif
