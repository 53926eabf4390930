@echo off
rem Stands in for the runtime's launcher in the sample depot.
echo sample runtime 17.0.9
