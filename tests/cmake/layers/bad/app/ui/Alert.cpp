#include<app/timeline/Track.h>
