// The number of a recommended driver, wanted to show, pick or export it.

import { driverKey, type DriverRecommendation } from './model';
import { digitsOf, driverNumberCache, isMasked, MIN_PHONE_DIGITS, revealNumber } from './reveal';

export const NO_DRIVER_NUMBER_TEXT = '没有可联系的号码';

/**
 * Answers the driver's digits and files them in the page-wide cache. Without
 * a dial token the record's own phone is all there is; a masked one would
 * leave seven stray digits that look like a number, so it counts as none.
 */
export async function recommendationNumber(driver: DriverRecommendation, orderId: number): Promise<string> {
  let digits: string;
  if (driver.dialToken) {
    digits = await revealNumber({
      dialToken: driver.dialToken,
      purpose: 'assign',
      party: 'driver',
      orderId,
      displayName: driver.name || '司机',
    });
  } else {
    digits = isMasked(driver.phone) ? '' : digitsOf(driver.phone);
  }
  if (digits.length < MIN_PHONE_DIGITS) throw new Error(NO_DRIVER_NUMBER_TEXT);
  driverNumberCache.set(driverKey(driver), digits);
  return digits;
}
