// Spacing and braces that the project's format does not allow.
int  answer( ){return 42;}
