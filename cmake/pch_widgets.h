#pragma once
#include "pch_core.h"
#include <QApplication>
#include <QWidget>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
