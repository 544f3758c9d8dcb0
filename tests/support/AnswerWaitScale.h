#pragma once

// Tests only: the worker's waits for the controller's answers last their time-out divided by this
// divisor (1 in the program, which never changes it). The pauses of the status poll are not scaled.
// Set it before the transfer starts.
extern int g_answerWaitDivisor;
